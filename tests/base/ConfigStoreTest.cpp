/*
 * Checks how settings travel between ConfigData and the config file, down to exact bytes,
 * permission bits and log lines. The JsonWriter tests pin the text that a save is built on. The
 * fixture tests then place raw bytes or call save, and look at the outcome through load or
 * straight from the folder. ConfigStore is called without a path, so these tests rely on the
 * fixture's PrivateHome being in place first. The last test takes the set-aside step by itself,
 * with a fixed time.
 */
#include "Murlowe/base/ConfigStore.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/JsonWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives empty bytes, just like an empty file. Callers compare with
// non-empty content, so a missing file still fails their check.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return; a failure ends just
// this helper and the calling test goes on. The file closes on return, so the bytes are written
// out before load reads them.
void writeConfig(const QByteArray& bytes)
{
    QDir().mkpath(ConfigStore::directory());
    QFile file(ConfigStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Members without the braces, so that a test can append more. All five values differ from the
// defaults, for example mode is smart and not classic, which lets a test tell a file that was used
// from a fallback.
constexpr const char* kRequired =
    R"("enabled":false,"mode":"smart","hotkey":"<ctrl>+<cmd>","toggle_hotkey":"<alt>+<shift>","launch_at_login":false)";

// A new fixture object is built for each test, so the home exists before the body runs and no test
// sees another's config.
struct ConfigStoreTest : testing::Test {
    PrivateHome home;
};

} // namespace

TEST(JsonWriter, PlatformPrettyLayout)
{
    const QJsonObject object{{"b", QJsonArray{1, 2.5, "x/y"}},
                             {"a", true},
                             {"c", QJsonObject{}},
                             {"d", QJsonArray{}},
                             {"e", QJsonValue()}};
    // Pretty layout has a space on both sides of the colon, keeps empty containers on one line and
    // writes a slash as \/ inside strings. The keys go in as b, a, c and come out sorted.
    EXPECT_EQ(JsonWriter::write(object),
              QByteArray("{\n  \"a\" : true,\n  \"b\" : [\n    1,\n    2.5,\n    \"x\\/y\"\n  ],\n"
                         "  \"c\" : {},\n  \"d\" : [],\n  \"e\" : null\n}"));
    EXPECT_EQ(JsonWriter::write(object, JsonWriter::Layout::Compact),
              QByteArray(R"({"a":true,"b":[1,2.5,"x\/y"],"c":{},"d":[],"e":null})"));
}

TEST(JsonWriter, EscapesNumbersAndKeyOrder)
{
    EXPECT_EQ(JsonWriter::write(QString("\"\\\n\t\x01 Привет")),
              QByteArray("\"\\\"\\\\\\n\\t\\u0001 Привет\""));
    EXPECT_EQ(JsonWriter::write(3.0), "3");
    EXPECT_EQ(JsonWriter::write(-0.1), "-0.1");
    // Twelve significant digits, and .125 is exact in binary, so none may be lost. Formatting with
    // six digits would give 7.30981e+08.
    EXPECT_EQ(JsonWriter::write(730981230.125), "730981230.125");
    EXPECT_EQ(JsonWriter::write(qint64(1) << 40), "1099511627776");
    // Order ignores case and compares digit runs as numbers: applied comes before appVersion
    // because l precedes v, and B2 before b10 because 2 is less than 10. Plain byte order would
    // give B2, _x, a, appVersion, applied, b10.
    QStringList keys{"b10", "B2", "a", "appVersion", "applied", "_x"};
    std::sort(keys.begin(), keys.end(), JsonWriter::keyLess);
    EXPECT_EQ(keys, (QStringList{"_x", "a", "applied", "appVersion", "B2", "b10"}));
}

TEST_F(ConfigStoreTest, NoFileGivesDefaults)
{
    EXPECT_FALSE(ConfigStore::exists());
    EXPECT_EQ(ConfigStore::load(), ConfigData::defaults());
    const ConfigData& d = ConfigData::defaults();
    EXPECT_EQ(d.mode, "classic");
    EXPECT_EQ(d.hotkey, "<alt>+<cmd>");
    EXPECT_EQ(d.toggleHotkey, "<ctrl>+<shift>");
    EXPECT_TRUE(d.launchAtLogin && d.showInDock && d.saveHistory && d.autoInstallUpdates && d.enabled);
    EXPECT_FALSE(d.playSound || d.trimTrailingPeriod || d.smartPostProcessing);
    EXPECT_EQ(d.inputDeviceUID, "builtin");
}

TEST_F(ConfigStoreTest, DecodingToleratesOnlyOptionalGaps)
{
    struct Case {
        QByteArray text;
        bool usesFile;
    };
    const QByteArray required(kRequired);
    // Unknown keys and a null optional value are accepted. A missing required key, a wrong type
    // even in an optional key, or a root that isn't an object rejects the whole file. In the third
    // case mode appears twice; the later null wins over smart, and a required key can't be null.
    // The number 1 doesn't pass for true.
    const std::vector<Case> cases{
        {"{" + required + "}", true},
        {"{" + required + R"(,"play_sound":null,"surprise":[1])" + "}", true},
        {"{" + required + R"(,"mode":null})", false},
        {R"({"enabled":false,"mode":"smart","hotkey":"x","toggle_hotkey":"y"})", false},
        {"{" + required + R"(,"play_sound":"yes"})", false},
        {"{" + required + R"(,"language":7})", false},
        {R"({"enabled":1,"mode":"smart","hotkey":"x","toggle_hotkey":"y","launch_at_login":false})", false},
        {"[]", false},
        {"", false},
        {"{not json", false},
    };
    for (const Case& c : cases) {
        writeConfig(c.text);
        const ConfigData loaded = ConfigStore::load();
        // Works as a test of use because an accepted file brings mode smart, while the default is
        // classic.
        EXPECT_EQ(loaded != ConfigData::defaults(), c.usesFile) << c.text.constData();
        if (c.usesFile) {
            EXPECT_EQ(loaded.mode, "smart");
            EXPECT_FALSE(loaded.launchAtLogin);
            EXPECT_FALSE(loaded.playSound) << "null takes the fallback";
            EXPECT_EQ(loaded.speechLanguage, "auto");
            EXPECT_TRUE(loaded.showInDock);
        }
    }
}

TEST_F(ConfigStoreTest, StringsAreKeptAsWritten)
{
    // The second mode replaces the one in kRequired. Neither an unfamiliar mode nor an absent
    // device makes load fall back or change the text.
    writeConfig("{" + QByteArray(kRequired) + R"(,"mode":"turbo","input_device_uid":"gone-device"})");
    const ConfigData loaded = ConfigStore::load();
    EXPECT_EQ(loaded.mode, "turbo");
    EXPECT_EQ(loaded.inputDeviceUID, "gone-device");
}

TEST_F(ConfigStoreTest, SavedBytesArePrivateSortedAndReadBack)
{
    ConfigData config;
    config.inputDeviceUID = "alsa_input.usb-Mic/1";
    ConfigStore::save(config);
    EXPECT_EQ(readAll(ConfigStore::filePath()),
              QByteArray("{\n"
                         "  \"auto_install_updates\" : true,\n"
                         "  \"enabled\" : true,\n"
                         "  \"hotkey\" : \"<alt>+<cmd>\",\n"
                         "  \"input_device_uid\" : \"alsa_input.usb-Mic\\/1\",\n"
                         "  \"language\" : \"system\",\n"
                         "  \"launch_at_login\" : true,\n"
                         "  \"mode\" : \"classic\",\n"
                         "  \"play_sound\" : false,\n"
                         "  \"recognition_model\" : \"fast\",\n"
                         "  \"save_history\" : true,\n"
                         "  \"show_in_dock\" : true,\n"
                         "  \"smart_post_processing\" : false,\n"
                         "  \"speech_language\" : \"auto\",\n"
                         "  \"toggle_hotkey\" : \"<ctrl>+<shift>\",\n"
                         "  \"trim_trailing_period\" : false\n"
                         "}"));
    EXPECT_EQ(ConfigStore::load(), config);
    // QFile::permissions also reports the current user's bits, so each check masks the ones it
    // means. The file must come out as 0600.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    EXPECT_EQ(QFile::permissions(ConfigStore::filePath()) & owner, QFile::ReadOwner | QFile::WriteOwner);
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(ConfigStore::filePath()) & others, 0);
    EXPECT_EQ(QFile::permissions(ConfigStore::directory()) & others, 0);
}

TEST_F(ConfigStoreTest, UnknownKeysAreGoneAfterTheNextSave)
{
    writeConfig("{" + QByteArray(kRequired) + R"(,"legacy":1})");
    // The file has five known keys; load fills the other ten from the defaults and has nowhere to
    // keep legacy, so save writes 15 keys.
    ConfigStore::save(ConfigStore::load());
    const QJsonObject saved = QJsonDocument::fromJson(readAll(ConfigStore::filePath())).object();
    EXPECT_EQ(saved.size(), 15);
    EXPECT_FALSE(saved.contains("legacy"));
}

TEST_F(ConfigStoreTest, ARejectedFileIsMovedAsideAtLoadAndSaidWhere)
{
    writeConfig(R"({"enabled":"yes"})");
    std::optional<QString> kept;
    EXPECT_EQ(ConfigStore::load(&kept), ConfigData::defaults());
    const QStringList aside = QDir(ConfigStore::directory()).entryList({"config.json.corrupt-*"});
    // Must stop the test here on failure, since first() needs a non-empty list.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(kept, ConfigStore::directory() + "/" + aside.first());
    EXPECT_EQ(readAll(*kept), R"({"enabled":"yes"})");
    EXPECT_FALSE(ConfigStore::exists());
    // Cleared so that the path from the first load can't be mistaken for a result of the second.
    kept.reset();
    EXPECT_EQ(ConfigStore::load(&kept), ConfigData::defaults());
    EXPECT_EQ(kept, std::nullopt) << "nothing unreadable is left to keep";
    // The second save finds a valid file in place and must not set it aside, so the list of copies
    // stays as it was.
    ConfigStore::save(ConfigData::defaults());
    ConfigStore::save(ConfigData::defaults());
    EXPECT_EQ(QDir(ConfigStore::directory()).entryList({"config.json.corrupt-*"}), aside)
        << "a good file is simply replaced";
}

TEST_F(ConfigStoreTest, AFailedSaveLogsOneLineAndLeavesWhatWasThere)
{
    // A folder in the file's place can't be replaced, not even by root.
    ASSERT_TRUE(QDir().mkpath(ConfigStore::filePath() + "/keep"));
    // Created just before the save, so that the one line counted below comes from it.
    const LogCapture capture;
    ConfigStore::save(ConfigData::defaults());
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("Murlowe: не удалось сохранить конфиг — "))
        << lines.first().toStdString();
    EXPECT_EQ(capture.levelOf("не удалось сохранить конфиг"), SystemLog::Level::error);
    EXPECT_TRUE(QFileInfo(ConfigStore::filePath() + "/keep").isDir());
    EXPECT_TRUE(ConfigStore::exists()) << "a folder of that name counts as existing";
}

TEST_F(ConfigStoreTest, SavingCreatesMissingFoldersPrivately)
{
    // Makes sure the save has to create the folder itself; otherwise its permissions would say
    // nothing about save.
    EXPECT_FALSE(QFileInfo::exists(ConfigStore::directory()));
    ConfigStore::save(ConfigData::defaults());
    EXPECT_TRUE(ConfigStore::exists());
    EXPECT_EQ(QFileInfo(ConfigStore::directory()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(ConfigStore::filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST(AtomicFile, MoveAsideKeepsEveryCopy)
{
    PrivateHome home;
    const QString path = home.path("data/history.json");
    ASSERT_TRUE(AtomicFile::write(path, "one"));
    // The time is passed in, so the name is predictable. Using the same second twice forces a
    // clash: the newer copy takes the suffix -2 and the older one keeps its name.
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 43, 26), Qt::UTC);
    EXPECT_EQ(AtomicFile::moveAside(path, now), path + ".corrupt-20261216-094326");
    ASSERT_TRUE(AtomicFile::write(path, "two"));
    EXPECT_EQ(AtomicFile::moveAside(path, now), path + ".corrupt-20261216-094326-2");
    EXPECT_EQ(AtomicFile::moveAside(path, now), QString()) << "nothing left to move";
    EXPECT_EQ(readAll(path + ".corrupt-20261216-094326-2"), "two");
}
