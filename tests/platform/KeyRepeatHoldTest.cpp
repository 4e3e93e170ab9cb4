/*
 * Checks that KeyRepeatHold switches the desktop's key repeat off between holdOff() and putBack(),
 * and that its note file lets a later start undo a hold that a crash cut short. RepeatSetting
 * gives GNOME's and Plasma's settings one interface, and each implementation creates the hold on
 * the store it reads itself, so a test sees what the hold wrote. The parameterized tests run the
 * same steps for both desktops; the plain ones at the end cover what is peculiar to one. missing()
 * has to be asked before a setting is used.
 */
#include "Murlowe/platform/KeyRepeatHold.h"

#include "tests/support/ScopedVariable.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// glib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

// Each desktop's own key-repeat setting in files of the test's own, which the hold writes as it would the
// desktop's: GNOME's keyboard settings through GSettings' keyfile backend, Plasma's kcminputrc.
namespace {

const char* const kSchema = "org.gnome.desktop.peripherals.keyboard";
// An upper limit only: the waits return as soon as their condition holds.
constexpr int kWaitMs = 5000;

class RepeatSetting {
public:
    virtual ~RepeatSetting() = default;
    // Why the setting cannot be played here, or empty.
    virtual QString missing() const = 0;
    // The path of the note is a parameter so that a test can choose one that cannot be written.
    virtual std::unique_ptr<KeyRepeatHold> createHold(const QString& notePath) = 0;
    virtual bool repeat() const = 0;
    virtual void setRepeat(bool on) = 0;
    // Whether the user's own settings hold the repeat, rather than the desktop's default.
    virtual bool repeatSetByUser() const = 0;
};

class GnomeSetting final : public RepeatSetting {
public:
    explicit GnomeSetting(const QString& folder)
    {
        // The schema is looked up first because GSettings ends the whole process when asked for
        // one that is not installed. If it is not found both pointers stay null, and missing()
        // reports that.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
        if (!schema)
            return;
        // The lookup returned a reference of its own, needed only to learn that the schema exists.
        g_settings_schema_unref(schema);
        // With "/" as the root path the file can hold the keys of any schema path.
        m_store = g_keyfile_settings_backend_new(
            QFile::encodeName(QDir(folder).filePath(QStringLiteral("settings"))).constData(), "/", nullptr);
        m_settings = g_settings_new_with_backend(kSchema, m_store);
    }

    // Either pointer may be null when the schema was not found.
    ~GnomeSetting() override
    {
        if (m_settings)
            g_object_unref(m_settings);
        if (m_store)
            g_object_unref(m_store);
    }

    QString missing() const override
    {
        return m_settings ? QString() : QStringLiteral("GNOME's keyboard settings schema is not installed");
    }
    std::unique_ptr<KeyRepeatHold> createHold(const QString& notePath) override
    {
        return KeyRepeatHold::createGnome(notePath, m_store);
    }
    bool repeat() const override { return g_settings_get_boolean(m_settings, "repeat"); }
    void setRepeat(bool on) override { g_settings_set_boolean(m_settings, "repeat", on); }
    // GSettings returns null for a key that has no value of the user's, whatever the default is.
    // The value is released before the return, which then only compares the pointer and does not
    // read through it.
    bool repeatSetByUser() const override
    {
        GVariant* value = g_settings_get_user_value(m_settings, "repeat");
        if (value)
            g_variant_unref(value);
        return value != nullptr;
    }

    // Kept beside m_settings because createHold() passes the same store to the hold; with separate
    // stores the test would not see its changes.
    GSettingsBackend* m_store = nullptr;
    GSettings* m_settings = nullptr;
};

// kcminputrc with entries of the user's around the repeat's, which stay as they are.
class KdeSetting final : public RepeatSetting {
public:
    explicit KdeSetting(const QString& folder) : m_folder(folder) {}

    QString missing() const override { return {}; }
    std::unique_ptr<KeyRepeatHold> createHold(const QString& notePath) override
    {
        return KeyRepeatHold::createKde(notePath, m_folder);
    }
    // Everything but "nothing" counts as on, including "accent", a file without the key and no
    // file at all.
    bool repeat() const override { return !contents().contains("KeyRepeat=nothing"); }
    // Replaces the whole file and gives the key a value either way, so repeatSetByUser() is true
    // after it even for a repeat that is on.
    void setRepeat(bool on) override
    {
        write(QByteArrayLiteral("[Keyboard]\nKeyRepeat=") + (on ? "repeat" : "nothing") +
              "\nRepeatDelay=400\n\n[Mouse]\ncursorTheme=breeze_cursors\n");
    }
    bool repeatSetByUser() const override { return contents().contains("KeyRepeat="); }

    QByteArray contents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opening for writing empties the file first, so what an earlier step left does not mix with
    // the new contents.
    void write(const QByteArray& contents) const
    {
        QFile file(path());
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }

private:
    QString path() const { return QDir(m_folder).filePath(QStringLiteral("kcminputrc")); }

    QString m_folder;
};

enum class Desktop { gnome, kde };

class KeyRepeatHoldTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        if (GetParam() == Desktop::gnome)
            m_setting = std::make_unique<GnomeSetting>(m_directory.path());
        else
            m_setting = std::make_unique<KdeSetting>(m_directory.path());
        // Stands before anything that reads or writes the setting, since GnomeSetting has no
        // settings object when its schema is missing.
        MURLOWE_REQUIRE(m_setting->missing());
    }

    std::unique_ptr<KeyRepeatHold> createHold() { return m_setting->createHold(notePath()); }
    bool repeat() const { return m_setting->repeat(); }
    void setRepeat(bool on) { m_setting->setRepeat(on); }
    bool repeatSetByUser() const { return m_setting->repeatSetByUser(); }
    QString notePath() const { return m_directory.filePath(QStringLiteral("key_repeat_held_off")); }

    // Without an X connection the hold waits a moment rather than for XWayland.
    ScopedVariable m_noDisplay{"DISPLAY", std::nullopt};
    // Declared before m_setting and so destroyed after it: the folder outlives the setting that
    // keeps its file there.
    QTemporaryDir m_directory;
    std::unique_ptr<RepeatSetting> m_setting;
};

// gtest adds this to the test's name, where only letters, digits and underscores are allowed.
std::string desktopName(const testing::TestParamInfo<Desktop>& param)
{
    return param.param == Desktop::gnome ? "Gnome" : "Kde";
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyRepeatHoldTest, ::testing::Values(Desktop::gnome, Desktop::kde),
                         desktopName);

// Holds are counted: two calls of holdOff() need two of putBack(). After the first the count is
// one and the repeat stays off; the second brings it back and removes the note.
TEST_P(KeyRepeatHoldTest, TheRepeatIsOffFromReadyToTheLastPutBack)
{
    setRepeat(true);
    const std::unique_ptr<KeyRepeatHold> hold = createHold();
    int ready = 0;
    hold->holdOff([&] { ++ready; });
    hold->holdOff([&] { ++ready; });
    // The callback may come later through the event loop, so the test waits for both calls before
    // it looks at the setting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 2; }, kWaitMs));
    EXPECT_FALSE(repeat());
    EXPECT_TRUE(QFile::exists(notePath()));

    hold->putBack();
    EXPECT_FALSE(repeat()) << "the second chord is still down";
    hold->putBack();
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(QFile::exists(notePath()));
}

TEST_P(KeyRepeatHoldTest, AHoldCutShortByTheEndPutsTheRepeatBack)
{
    setRepeat(true);
    auto hold = createHold();
    hold->holdOff([] {});
    // Neither waits for the callback nor calls putBack(): destroying the hold has to undo the
    // change alone.
    hold.reset();
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(QFile::exists(notePath()));
}

TEST_P(KeyRepeatHoldTest, ARepeatTheUserKeepsOffIsNotTouched)
{
    setRepeat(false);
    const std::unique_ptr<KeyRepeatHold> hold = createHold();
    bool ready = false;
    hold->holdOff([&] { ready = true; });
    // Checked without a wait, so the callback must have run inside holdOff(): there is nothing to
    // switch off and nothing to wait for.
    EXPECT_TRUE(ready);
    EXPECT_FALSE(QFile::exists(notePath()));
    hold->putBack();
    // putBack() must not turn on a repeat that this hold did not turn off.
    EXPECT_FALSE(repeat());
}

TEST_P(KeyRepeatHoldTest, NoNoteNoHold)
{
    setRepeat(true);
    // The folder "missing" is never created, so the note cannot be written. The hold then leaves
    // the repeat alone but still calls back, or the caller would wait for good.
    const std::unique_ptr<KeyRepeatHold> hold =
        m_setting->createHold(m_directory.filePath(QStringLiteral("missing/key_repeat_held_off")));
    bool ready = false;
    hold->holdOff([&] { ready = true; });
    EXPECT_TRUE(ready);
    EXPECT_TRUE(repeat()) << "a crash now would leave the repeat off with nothing to say so";
    hold->putBack();
}

TEST_P(KeyRepeatHoldTest, ARepeatTheUserNeverSetIsLeftAtTheDesktopsDefault)
{
    // The test means something only if the user's settings start without a value for the repeat.
    ASSERT_FALSE(repeatSetByUser());
    QByteArray crashNote;
    {
        const std::unique_ptr<KeyRepeatHold> hold = createHold();
        bool ready = false;
        hold->holdOff([&] { ready = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, kWaitMs));
        EXPECT_FALSE(repeat());
        // The note must be read while the hold lasts, because putBack() deletes it. Its real bytes
        // are used again below to play the crash.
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
    // Creating the hold is what puts the repeat back; the object itself is gone at the end of this
    // line.
    createHold();
    EXPECT_TRUE(repeat());
    EXPECT_FALSE(repeatSetByUser()) << "put back after a crash";
    EXPECT_FALSE(QFile::exists(notePath()));
}

// What a start finds, and what it leaves: a repeat is put back only where this desktop's own note says
// a crash left it off.
struct StartCase {
    const char* name;
    Desktop desktop;
    bool repeatBefore;
    // Separate from the text of the note because an empty note is still a note, as in the first
    // GNOME case, which has its repeat put back.
    bool noteLeft;
    const char* note; // written by the hold of a crashed program
    bool repeatAfter;
    bool noteAfter;
};

class KeyRepeatAtStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(KeyRepeatAtStartTest, OnlyARepeatLeftOffByACrashIsPutBack)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    std::unique_ptr<RepeatSetting> setting;
    if (GetParam().desktop == Desktop::gnome)
        setting = std::make_unique<GnomeSetting>(directory.path());
    else
        setting = std::make_unique<KdeSetting>(directory.path());
    MURLOWE_REQUIRE(setting->missing());
    const QString notePath = directory.filePath(QStringLiteral("key_repeat_held_off"));
    // Set before the hold is created, since its creation is the start under test.
    setting->setRepeat(GetParam().repeatBefore);
    if (GetParam().noteLeft) {
        QFile note(notePath);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(GetParam().note);
    }
    // Kept in a variable so that the checks see what the creation did, before the destructor runs.
    const std::unique_ptr<KeyRepeatHold> hold = setting->createHold(notePath);
    EXPECT_EQ(setting->repeat(), GetParam().repeatAfter);
    EXPECT_EQ(QFile::exists(notePath), GetParam().noteAfter);
}

// In all six cases the repeat starts off, and the note decides. No note means the user wants it
// off. The desktop's own note turns it on and is deleted. A note of the other desktop changes
// nothing and stays, so that a later start on that desktop can still use it.
INSTANTIATE_TEST_SUITE_P(
    Starts, KeyRepeatAtStartTest,
    ::testing::Values(
        StartCase{"GnomeLeftOffByACrash", Desktop::gnome, false, true, "", true, false},
        StartCase{"GnomeKeptOffByTheUser", Desktop::gnome, false, false, "", false, false},
        StartCase{"GnomeWithPlasmasNote", Desktop::gnome, false, true, "kcminputrc", false, true},
        StartCase{"KdeLeftOffByACrash", Desktop::kde, false, true, "kcminputrc repeat", true, false},
        StartCase{"KdeKeptOffByTheUser", Desktop::kde, false, false, "", false, false},
        StartCase{"KdeWithGnomesNote", Desktop::kde, false, true, "default", false, true}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

// Plasma's file holds the user's other settings, written by the desktop: a hold and its end leave them as
// they were, down to the byte.
TEST(KdeKeyRepeatHoldTest, TheRestOfTheUsersFileStaysAsItWas)
{
    const ScopedVariable noDisplay("DISPLAY", std::nullopt);
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    KdeSetting setting(directory.path());
    const QString notePath = directory.filePath(QStringLiteral("key_repeat_held_off"));
    // Each text demands a different undo: the value "accent" must come back as it was and not as
    // "repeat", an added [Keyboard] section must go again, an added key must leave RepeatDelay in
    // place, and an empty file must end up empty.
    for (const QByteArray& before :
         {QByteArrayLiteral(
              "[Keyboard]\nNumLock=0\nKeyRepeat=accent\n\n[Mouse]\nXLbInptAccelProfileFlat=true\n"),
          QByteArrayLiteral("[Mouse]\nXLbInptAccelProfileFlat=true\n"),
          QByteArrayLiteral("[Keyboard]\nRepeatDelay=250\n"), QByteArray()}) {
        setting.write(before);
        const std::unique_ptr<KeyRepeatHold> hold = setting.createHold(notePath);
        bool ready = false;
        hold->holdOff([&] { ready = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, kWaitMs));
        // Shows that the hold did change the file; without this the comparison below would also
        // pass for a hold that does nothing.
        EXPECT_FALSE(setting.repeat()) << before.toStdString();
        hold->putBack();
        EXPECT_EQ(setting.contents(), before);
    }
}

// Where the desktop's store is missing GLib falls back to settings that live in this process alone (its
// memory or null backend): switching the repeat off there reaches no window.
TEST(GnomeKeyRepeatHoldTest, SettingsNoWindowSeesAreLeftAlone)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString notePath = directory.filePath(QStringLiteral("key_repeat_held_off"));
    for (GSettingsBackend* store : {g_memory_settings_backend_new(), g_null_settings_backend_new()}) {
        const std::unique_ptr<KeyRepeatHold> hold = KeyRepeatHold::createGnome(notePath, store);
        // The test gives up its own reference at once, so it does not keep the store alive for the
        // hold.
        g_object_unref(store);
        bool ready = false;
        hold->holdOff([&] { ready = true; });
        // Checked without a wait: the callback has to come from within holdOff().
        EXPECT_TRUE(ready) << "each paste would wait for a change no window is told of";
        EXPECT_FALSE(QFile::exists(notePath));
        hold->putBack();
    }
}

TEST(GnomeKeyRepeatHoldTest, ACrashsNoteWaitsForAStartThatCanPutTheRepeatBack)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString notePath = directory.filePath(QStringLiteral("key_repeat_held_off"));
    QFile note(notePath);
    // Opening for writing creates the file, and an empty note is one that a GNOME start acts on,
    // so it is the store and not the text that must hold it back here.
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    GSettingsBackend* memory = g_memory_settings_backend_new();
    // The hold is created and destroyed in this one line, and the note has to survive both.
    KeyRepeatHold::createGnome(notePath, memory);
    g_object_unref(memory);
    EXPECT_TRUE(QFile::exists(notePath)) << "the desktop's repeat would stay off for good";
}

} // namespace
