#include "Murlowe/platform/KeyRepeatHold.h"

#include "tests/support/ScopedVariable.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// glib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>

// GNOME's keyboard settings in this process's memory (GSettings' memory backend), which the hold
// writes as it would the desktop's.
namespace {

const char* const kSchema = "org.gnome.desktop.peripherals.keyboard";
constexpr int kWaitMs = 5000;

class KeyRepeatHoldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("GSETTINGS_BACKEND", "memory"); }

    void SetUp() override
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
        MURLOWE_REQUIRE(schema ? QString()
                               : QStringLiteral("GNOME's keyboard settings schema is not installed"));
        g_settings_schema_unref(schema);
        m_settings = g_settings_new(kSchema);
        ASSERT_TRUE(m_directory.isValid());
    }

    void TearDown() override
    {
        if (m_settings)
            g_object_unref(m_settings);
    }

    bool repeat() const { return g_settings_get_boolean(m_settings, "repeat"); }
    void setRepeat(bool on) { g_settings_set_boolean(m_settings, "repeat", on); }
    QString notePath() const { return m_directory.filePath(QStringLiteral("key_repeat_held_off")); }

    // Without an X connection the hold waits a moment rather than for XWayland.
    ScopedVariable m_noDisplay{"DISPLAY", std::nullopt};
    QTemporaryDir m_directory;
    GSettings* m_settings = nullptr;
};

TEST_F(KeyRepeatHoldTest, TheRepeatIsOffFromReadyToTheLastPutBack)
{
    setRepeat(true);
    const std::unique_ptr<KeyRepeatHold> hold = KeyRepeatHold::createGnome(notePath());
    int ready = 0;
    hold->holdOff([&] { ++ready; });
    hold->holdOff([&] { ++ready; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 2; }, kWaitMs));
    EXPECT_FALSE(repeat());
    EXPECT_TRUE(QFile::exists(notePath()));

    hold->putBack();
    EXPECT_FALSE(repeat()) << "the second chord is still down";
    hold->putBack();
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(QFile::exists(notePath()));
}

TEST_F(KeyRepeatHoldTest, AHoldCutShortByTheEndPutsTheRepeatBack)
{
    setRepeat(true);
    auto hold = KeyRepeatHold::createGnome(notePath());
    hold->holdOff([] {});
    hold.reset();
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(QFile::exists(notePath()));
}

// What a start finds, and what it leaves.
struct StartCase {
    const char* name;
    bool repeatBefore;
    bool noteLeft;
    bool repeatAfter;
};

class KeyRepeatAtStartTest : public KeyRepeatHoldTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(KeyRepeatAtStartTest, OnlyARepeatLeftOffByACrashIsPutBack)
{
    setRepeat(GetParam().repeatBefore);
    if (GetParam().noteLeft) {
        QFile note(notePath());
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    }
    const std::unique_ptr<KeyRepeatHold> hold = KeyRepeatHold::createGnome(notePath());
    EXPECT_EQ(repeat(), GetParam().repeatAfter);
    EXPECT_FALSE(QFile::exists(notePath()));
}

INSTANTIATE_TEST_SUITE_P(Starts, KeyRepeatAtStartTest,
                         ::testing::Values(StartCase{"leftOffByACrash", false, true, true},
                                           StartCase{"keptOffByTheUser", false, false, false}),
                         [](const testing::TestParamInfo<StartCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(KeyRepeatHoldTest, ARepeatTheUserKeepsOffIsNotTouched)
{
    setRepeat(false);
    const std::unique_ptr<KeyRepeatHold> hold = KeyRepeatHold::createGnome(notePath());
    bool ready = false;
    hold->holdOff([&] { ready = true; });
    EXPECT_TRUE(ready);
    EXPECT_FALSE(QFile::exists(notePath()));
    hold->putBack();
    EXPECT_FALSE(repeat());
}

TEST_F(KeyRepeatHoldTest, NoNoteNoHold)
{
    setRepeat(true);
    const std::unique_ptr<KeyRepeatHold> hold =
        KeyRepeatHold::createGnome(m_directory.filePath(QStringLiteral("missing/key_repeat_held_off")));
    bool ready = false;
    hold->holdOff([&] { ready = true; });
    EXPECT_TRUE(ready);
    EXPECT_TRUE(repeat()) << "a crash now would leave the repeat off with nothing to say so";
    hold->putBack();
}

} // namespace
