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
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

// GNOME's keyboard settings in a file of the test's own (GSettings' keyfile backend), which the hold
// writes as it would the desktop's.
namespace {

const char* const kSchema = "org.gnome.desktop.peripherals.keyboard";
constexpr int kWaitMs = 5000;

class KeyRepeatHoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
        MURLOWE_REQUIRE(schema ? QString()
                               : QStringLiteral("GNOME's keyboard settings schema is not installed"));
        g_settings_schema_unref(schema);
        ASSERT_TRUE(m_directory.isValid());
        m_store = g_keyfile_settings_backend_new(
            QFile::encodeName(m_directory.filePath(QStringLiteral("settings"))).constData(), "/", nullptr);
        m_settings = g_settings_new_with_backend(kSchema, m_store);
    }

    void TearDown() override
    {
        if (m_settings)
            g_object_unref(m_settings);
        if (m_store)
            g_object_unref(m_store);
    }

    std::unique_ptr<KeyRepeatHold> createHold() { return KeyRepeatHold::createGnome(notePath(), m_store); }

    bool repeat() const { return g_settings_get_boolean(m_settings, "repeat"); }
    void setRepeat(bool on) { g_settings_set_boolean(m_settings, "repeat", on); }
    // Whether the user's own settings hold the repeat, rather than the desktop's default.
    bool repeatSetByUser() const
    {
        GVariant* value = g_settings_get_user_value(m_settings, "repeat");
        if (value)
            g_variant_unref(value);
        return value != nullptr;
    }
    QString notePath() const { return m_directory.filePath(QStringLiteral("key_repeat_held_off")); }

    // Without an X connection the hold waits a moment rather than for XWayland.
    ScopedVariable m_noDisplay{"DISPLAY", std::nullopt};
    QTemporaryDir m_directory;
    GSettingsBackend* m_store = nullptr;
    GSettings* m_settings = nullptr;
};

TEST_F(KeyRepeatHoldTest, TheRepeatIsOffFromReadyToTheLastPutBack)
{
    setRepeat(true);
    const std::unique_ptr<KeyRepeatHold> hold = createHold();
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
    auto hold = createHold();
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
    const std::unique_ptr<KeyRepeatHold> hold = createHold();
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
    const std::unique_ptr<KeyRepeatHold> hold = createHold();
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
    const std::unique_ptr<KeyRepeatHold> hold = KeyRepeatHold::createGnome(
        m_directory.filePath(QStringLiteral("missing/key_repeat_held_off")), m_store);
    bool ready = false;
    hold->holdOff([&] { ready = true; });
    EXPECT_TRUE(ready);
    EXPECT_TRUE(repeat()) << "a crash now would leave the repeat off with nothing to say so";
    hold->putBack();
}

// Where the desktop's store is missing GLib falls back to settings that live in this process alone (its
// memory or null backend): switching the repeat off there reaches no window.
TEST_F(KeyRepeatHoldTest, SettingsNoWindowSeesAreLeftAlone)
{
    for (GSettingsBackend* store : {g_memory_settings_backend_new(), g_null_settings_backend_new()}) {
        const std::unique_ptr<KeyRepeatHold> hold = KeyRepeatHold::createGnome(notePath(), store);
        g_object_unref(store);
        bool ready = false;
        hold->holdOff([&] { ready = true; });
        EXPECT_TRUE(ready) << "each paste would wait for a change no window is told of";
        EXPECT_FALSE(QFile::exists(notePath()));
        hold->putBack();
    }
}

TEST_F(KeyRepeatHoldTest, ACrashsNoteWaitsForAStartThatCanPutTheRepeatBack)
{
    QFile note(notePath());
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    GSettingsBackend* memory = g_memory_settings_backend_new();
    KeyRepeatHold::createGnome(notePath(), memory);
    g_object_unref(memory);
    EXPECT_TRUE(QFile::exists(notePath())) << "the desktop's repeat would stay off for good";
}

TEST_F(KeyRepeatHoldTest, ARepeatTheUserNeverSetIsLeftAtTheDesktopsDefault)
{
    ASSERT_FALSE(repeatSetByUser());
    QByteArray crashNote;
    {
        const std::unique_ptr<KeyRepeatHold> hold = createHold();
        bool ready = false;
        hold->holdOff([&] { ready = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, kWaitMs));
        QFile note(notePath());
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        crashNote = note.readAll();
        hold->putBack();
    }
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(repeatSetByUser()) << "a value written now would outlast any later change of the default";

    // What a crash in the middle of that hold leaves, and the start after it.
    setRepeat(false);
    QFile note(notePath());
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(crashNote);
    note.close();
    createHold();
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(repeatSetByUser()) << "put back after a crash";
}

} // namespace
