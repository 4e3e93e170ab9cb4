/*
 * Follows AppSettings from launch to save in a private home. Construction loads the config file,
 * repairs bad values and runs the migrations whose flags are not yet set, so a test prepares flags
 * and file first and calls make() afterwards. Setters then save the file, update the static
 * mirrors and signal, with some effects left for the next turn of the event loop. Those mirrors
 * belong to the process and outlive a settings object, which is why several tests put values back
 * at their end.
 */
#include "Murlowe/base/AppSettings.h"

#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingAutostart.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One flag for each migration, where true means done. Tests set them all to keep migrations away
// from the file they wrote, then remove one to run that migration alone.
const QStringList kFlags{"migration.autostartDefaultOn.v030", "migration.multilingualDefault.v030",
                         "migration.dockDefaultOn.v1", "migration.toggleDisjoint.v1"};

// Reads the disk and not the settings object, so it shows what was really saved. Without a file
// the result is an empty object, and lookups in it give their fallback.
QJsonObject savedConfig()
{
    QFile file(ConfigStore::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Starts from the complete defaults so that a test names only the keys it cares about. The file is
// closed on return, so its content is on disk before the settings load it.
void writeConfig(const QJsonObject& overrides)
{
    QJsonObject object = ConfigData::defaults().toJson();
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        object.insert(it.key(), it.value());
    QDir().mkpath(ConfigStore::directory());
    QFile file(ConfigStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

// Members are built in the order they are declared, and home comes first because the path of the
// defaults is taken from it.
struct AppSettingsTest : testing::Test {
    PrivateHome home;
    RecordingAutostart autostart;
    UserDefaults defaults{home.path("config/Murlowe/defaults.ini")};
    LocalizationCenter localization{":/l10n", {"en"}};

    // Each call stands for a launch of the program over whatever file and flags are there at that
    // moment.
    std::unique_ptr<AppSettings> make()
    {
        return std::make_unique<AppSettings>(AppSettings::Services{autostart, defaults, localization});
    }
    void setAllFlags(bool done)
    {
        for (const QString& flag : kFlags)
            defaults.setValue(flag, done);
    }
};

} // namespace

// With neither flags nor a file, the migrations are marked done without a config being written, so
// later launches will not run them again.
TEST_F(AppSettingsTest, FirstLaunchRegistersTheLoginItemAndWritesNothing)
{
    const auto settings = make();
    EXPECT_EQ(settings->config(), ConfigData::defaults());
    EXPECT_EQ(autostart.registerCalls, 1);
    for (const QString& flag : kFlags)
        EXPECT_TRUE(defaults.boolValue(flag)) << flag.toStdString();
    EXPECT_FALSE(ConfigStore::exists());
    EXPECT_EQ(Whisper::language(), SpeechLanguage::Auto);
}

TEST_F(AppSettingsTest, StoredValuesAreRepairedAsTheyLoad)
{
    setAllFlags(true);
    writeConfig({{"mode", "turbo"},
                 {"language", "de"},
                 {"hotkey", "   "},
                 {"toggle_hotkey", "<cmd>+k"},
                 {"recognition_model", "best"},
                 {"speech_language", "xx"},
                 {"launch_at_login", false}});
    // Contradicts the false written to the file above, to show which of the two is believed.
    autostart.state = Autostart::Status::Enabled;
    const auto settings = make();
    EXPECT_EQ(settings->mode(), RecordingMode::Smart) << "a stored string that is no mode reads as smart";
    EXPECT_EQ(settings->language(), AppLanguage::System);
    EXPECT_EQ(settings->pttHotkey(), AppSettings::defaultPttHotkey());
    EXPECT_EQ(settings->toggleHotkey(), "<cmd>+k");
    EXPECT_EQ(settings->recognitionModel(), RecognitionModel::Fast);
    EXPECT_EQ(settings->speechLanguage(), SpeechLanguage::Auto);
    EXPECT_TRUE(settings->launchAtLogin()) << "an enabled login item wins over the file";
    // Repairs live in memory only. Any setter writes the whole config, so switching an unrelated
    // setting is what carries the repaired language and mode to disk.
    EXPECT_EQ(savedConfig().value("language").toString(), "de") << "the file keeps it until the next save";
    settings->setEnabled(true);
    EXPECT_EQ(savedConfig().value("language").toString(), "system");
    EXPECT_EQ(savedConfig().value("mode").toString(), "smart");
}

// The first launch turns ru into auto and saves it. The same ru written again afterwards counts as
// the user's choice and stays, because the flag is now set.
TEST_F(AppSettingsTest, MultilingualMigrationRunsOnce)
{
    setAllFlags(true);
    defaults.remove("migration.multilingualDefault.v030");
    writeConfig({{"speech_language", "ru"}});
    {
        const auto settings = make();
        EXPECT_EQ(settings->speechLanguage(), SpeechLanguage::Auto);
        EXPECT_EQ(Whisper::language(), SpeechLanguage::Auto);
        EXPECT_EQ(savedConfig().value("speech_language").toString(), "auto");
    }
    writeConfig({{"speech_language", "ru"}});
    const auto again = make();
    EXPECT_EQ(again->speechLanguage(), SpeechLanguage::Ru);
    EXPECT_EQ(Whisper::language(), SpeechLanguage::Ru);
}

// The toggle hotkey is reset to ctrl+shift when it shares a modifier with the push-to-talk one.
// The first pair shares alt. The third has none in common and is kept, key included. The fourth
// shares cmd in spite of the capitals, the spaces and the different letters.
TEST_F(AppSettingsTest, ToggleHotkeyMigrationComparesModifiersOnly)
{
    struct Case {
        QString ptt;
        QString toggle;
        QString expected;
        bool saved;
    };
    const std::vector<Case> cases{
        {"<alt>+<cmd>", "<alt>+<shift>", "<ctrl>+<shift>", true},
        {"<ctrl>+<alt>", "<ctrl>+<shift>", "<ctrl>+<shift>", true},
        {"<alt>+<cmd>", "<ctrl>+<shift>+a", "<ctrl>+<shift>+a", false},
        {"<CMD> + a", "<cmd>+b", "<ctrl>+<shift>", true},
    };
    for (const Case& c : cases) {
        setAllFlags(true);
        defaults.remove("migration.toggleDisjoint.v1");
        QFile::remove(ConfigStore::filePath());
        writeConfig({{"hotkey", c.ptt}, {"toggle_hotkey", c.toggle}});
        // The bytes are kept because comparing values would miss a save in the second case, where
        // the toggle is reset to what it already was.
        const QByteArray before = [] {
            QFile file(ConfigStore::filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const auto settings = make();
        EXPECT_EQ(settings->toggleHotkey(), c.expected)
            << c.ptt.toStdString() << " / " << c.toggle.toStdString();
        QFile file(ConfigStore::filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll() != before, c.saved) << c.ptt.toStdString();
        // The flag is set even when the pair needed no change.
        EXPECT_TRUE(defaults.boolValue("migration.toggleDisjoint.v1"));
    }
}

// Setters do not compare with the old value first: each call saves and signals, and the file
// appears with the first of them.
TEST_F(AppSettingsTest, EveryAssignmentSavesAndSignalsEvenWhenEqual)
{
    setAllFlags(true);
    const auto settings = make();
    QSignalSpy spy(settings.get(), &AppSettings::saveHistoryChanged);
    settings->setSaveHistory(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(ConfigStore::exists());
    settings->setInputDeviceUID("usb-mic");
    EXPECT_EQ(AppSettings::inputDeviceUIDPreference(), "usb-mic");
    settings->setTrimTrailingPeriod(true);
    EXPECT_TRUE(AppSettings::trimTrailingPeriodPreference());
    EXPECT_EQ(ConfigStore::load(), settings->config());
    // The mirrors are static, so these last two calls keep the values from reaching later tests.
    settings->setTrimTrailingPeriod(false);
    settings->setInputDeviceUID("builtin");
}

// Two switches on and one off within the same turn end in a single preview, and the switch off
// that follows does not cancel it.
TEST_F(AppSettingsTest, SoundPreviewOnlyWhenSwitchedOn)
{
    setAllFlags(true);
    const auto settings = make();
    QSignalSpy previews(settings.get(), &AppSettings::soundPreviewRequested);
    settings->setPlaySound(true);
    EXPECT_EQ(previews.count(), 0) << "the preview waits for the next turn of the main loop";
    EXPECT_TRUE(AppSettings::playSoundPreference());
    settings->setPlaySound(true);
    settings->setPlaySound(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(previews.count(), 1);
    EXPECT_FALSE(savedConfig().value("play_sound").toBool(true));
}

TEST_F(AppSettingsTest, DockChangeIsMirroredAndSavedBeforeItIsAnnounced)
{
    setAllFlags(true);
    const auto settings = make();
    // Both start as true, so the test fails if the signal never comes as well as if it comes
    // before the mirror or the file is updated.
    bool seenMirror = true;
    bool seenSaved = true;
    const auto connection = QObject::connect(settings.get(), &AppSettings::dockPreferenceChanged, [&] {
        seenMirror = AppSettings::showInDockPreference();
        seenSaved = savedConfig().value("show_in_dock").toBool(true);
    });
    settings->setShowInDock(false);
    // Cut before the setting is put back below, since that announcement would reach the lambda as
    // well.
    QObject::disconnect(connection);
    EXPECT_FALSE(seenMirror);
    EXPECT_FALSE(seenSaved);
    settings->setShowInDock(true);
}

// The asked value holds until the current turn ends, and only then does the setting fall back to
// what the login item really is. Falling back neither calls the login item again nor saves. All
// flags are set beforehand, so the one registration counted comes from the setter.
TEST_F(AppSettingsTest, ARefusedLoginItemSnapsBackWithoutASecondCall)
{
    setAllFlags(true);
    writeConfig({{"launch_at_login", false}});
    const auto settings = make();
    autostart.refuse = true;
    const LogCapture capture;
    settings->setLaunchAtLogin(true);
    const QStringList lines = capture.lines();
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_TRUE(savedConfig().value("launch_at_login").toBool());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), "Murlowe: LaunchAtLogin.set(true) failed — refused");
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(autostart.registerCalls, 1);
    EXPECT_TRUE(savedConfig().value("launch_at_login").toBool())
        << "the asked value stays until the next save";
}

TEST_F(AppSettingsTest, LanguageSwitchesOnTheNextTurnAfterSaving)
{
    setAllFlags(true);
    const auto settings = make();
    // Runs whatever construction may have queued, so that the next turn shows the effect of the
    // setter alone.
    QCoreApplication::processEvents();
    settings->setLanguage(AppLanguage::Ru);
    // The file has the new language at once, while the center keeps the old one until the loop
    // turns.
    EXPECT_EQ(savedConfig().value("language").toString(), "ru");
    EXPECT_EQ(localization.currentLanguage(), AppLanguage::System);
    QCoreApplication::processEvents();
    EXPECT_EQ(localization.currentLanguage(), AppLanguage::Ru);
}

TEST_F(AppSettingsTest, UpdatesAndLocalModelAreToldOfEveryChange)
{
    setAllFlags(true);
    const auto settings = make();
    QSignalSpy installs(settings.get(), &AppSettings::autoInstallRequested);
    settings->setAutoInstallUpdates(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(installs.count(), 1);
    // The signal's argument carries the new value.
    EXPECT_FALSE(installs.first().first().toBool());

    // The local model's host hears of each switch and reads the new value, on a thread of its own.
    QList<bool> heard;
    // The slot reads the static mirror, not an argument, so the list comes out right only if the
    // mirror is updated before the signal. The second false in a row is heard too.
    QObject::connect(settings.get(), &AppSettings::smartPostProcessingChanged, settings.get(),
                     [&] { heard.append(AppSettings::smartPostProcessingPreference()); });
    settings->setSmartPostProcessing(true);
    settings->setSmartPostProcessing(false);
    settings->setSmartPostProcessing(false);
    EXPECT_EQ(heard, (QList<bool>{true, false, false}));
}

// One thread switches the values back and forth while another reads the mirrors, and anything that
// is neither an old nor a new value counts as torn.
TEST_F(AppSettingsTest, MirrorsReadWholeValuesFromOtherThreads)
{
    setAllFlags(true);
    const auto settings = make();
    const QString shortUid = "a";
    // 164 characters against one, so a mix of the two strings would match neither.
    const QString longUid = QString("alsa_input.pci-0000_00_1f.3.analog-stereo").repeated(4);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const QString seen = AppSettings::inputDeviceUIDPreference();
            // The reader may run before the first assignment, so the starting values, builtin here
            // and Auto below, are allowed too.
            if (seen != shortUid && seen != longUid && seen != "builtin")
                ++torn;
            const SpeechLanguage language = Whisper::language();
            if (language != SpeechLanguage::Ru && language != SpeechLanguage::En &&
                language != SpeechLanguage::Auto)
                ++torn;
        }
    });
    for (int i = 0; i < 80; ++i) {
        settings->setInputDeviceUID(i % 2 ? shortUid : longUid);
        settings->setSpeechLanguage(i % 2 ? SpeechLanguage::En : SpeechLanguage::Ru);
    }
    // Has to come before the join, as the reader loops until it sees this.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    settings->setInputDeviceUID("builtin");
}
