#include "Murlowe/account/TokenStore.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/engines/TestArchive.h"
#include "tests/support/FakeService.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyTransducerModel.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/update/UpdateFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>

// A new user's whole road through the built program, against the account service and the servers
// of models and updates on loopback: sign-up, onboarding, a dictation, the history and the
// glossary kept in step with the service, settings that outlive a restart, an update on offer, and
// the way out and back in.
namespace {

constexpr int kStepMs = ProgramUser::kStepMs;
const QString kEmail = QStringLiteral("walker@murlowe.test");
const QString kPassword = QStringLiteral("Quiet-Harbour-42");
const QString kHeadsetSource = QStringLiteral("murlowe_e2e_headset");
const QString kHeadsetName = QStringLiteral("Murlowe-E2E-Headset");
const QString kNewVersion = QStringLiteral("2.0");
const QString kReleaseNotes = QStringLiteral("<ul><li>Dictation starts faster</li></ul>");

QString run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10'000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A second microphone on the sound server for the walk, fed through a pipe of its own next to the
// virtual microphone's; gone again when the walk ends.
class Headset {
public:
    Headset()
        : m_pipe(QFileInfo(TestEnvironment::microphonePipe()).dir().filePath(QStringLiteral("headset.pipe"))),
          m_module(
              run({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                   QStringLiteral("source_name=") + kHeadsetSource, QStringLiteral("file=") + m_pipe,
                   QStringLiteral("format=s16le"), QStringLiteral("rate=16000"), QStringLiteral("channels=1"),
                   QStringLiteral("source_properties=device.description=") + kHeadsetName}))
    {
    }
    ~Headset()
    {
        if (!m_module.isEmpty())
            run({QStringLiteral("unload-module"), m_module});
    }
    Headset(const Headset&) = delete;
    Headset& operator=(const Headset&) = delete;

    // The pipe the virtual microphone plays into while the test speaks into the headset.
    QString pipe() const { return m_pipe; }
    bool isLoaded() const { return !m_module.isEmpty(); }

    // A recording reads from this source now.
    static bool isRecorded()
    {
        QString index;
        for (const QString& line :
             run({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                 .split(QLatin1Char('\n'))) {
            const QStringList columns = line.split(QLatin1Char('\t'));
            if (columns.value(1) == kHeadsetSource)
                index = columns.value(0);
        }
        const QStringList outputs =
            run({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                .split(QLatin1Char('\n'));
        return !index.isEmpty() && std::any_of(outputs.cbegin(), outputs.cend(), [&](const QString& line) {
            return line.split(QLatin1Char('\t')).value(1) == index;
        });
    }

private:
    QString m_pipe;
    QString m_module;
};

QJsonValue readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// term → id, of an array of glossary entries.
QMap<QString, QString> termIds(const QJsonArray& entries)
{
    QMap<QString, QString> ids;
    for (const QJsonValue& entry : entries)
        ids.insert(entry[QStringLiteral("term")].toString(), entry[QStringLiteral("id")].toString());
    return ids;
}

// The generated Russian model, packed as the model server packs the real one.
QByteArray russianArchive(QString* why)
{
    const QString folder = TinyTransducerModel::folder(TinyTransducerModel::Variant::Complete, why);
    if (folder.isEmpty())
        return {};
    std::vector<TestArchive::Member> members{{QStringLiteral("giga/"), {}, TestArchive::Kind::Folder}};
    const std::pair<const char*, const char*> files[] = {
        {TinyTransducerModel::kEncoderFile, "encoder.int8.onnx"},
        {TinyTransducerModel::kDecoderFile, "decoder.onnx"},
        {TinyTransducerModel::kJoinerFile, "joiner.onnx"},
        {TinyTransducerModel::kTokensFile, "tokens.txt"}};
    for (const auto& [name, packed] : files) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        members.emplace_back(QStringLiteral("giga/") + QLatin1String(packed), file.readAll());
    }
    return TestArchive::build(TestArchive::Format::TarBz2, members);
}

TEST(EndToEndTest, ANewUserWalksTheWholeProgramAndBack)
{
    FakeService service;
    ASSERT_TRUE(service.start());

    // The models: the Whisper one sent slowly enough for the progress to show, the Russian one packed.
    LoopbackFileServer models;
    QFile whisper(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted));
    ASSERT_TRUE(whisper.open(QIODevice::ReadOnly));
    models.serve(ModelDownloader::whisperCppModelKey, {.body = whisper.readAll(), .trickleMs = 250});
    QString why;
    const QByteArray russianModel = russianArchive(&why);
    MURLOWE_REQUIRE(why);
    ASSERT_FALSE(russianModel.isEmpty());
    models.serve(ModelDownloader::gigaAMArchiveKey, {.body = russianModel, .trickleMs = 400});

    // A newer build, signed with a key made for this run, goes on the update feed later.
    const SigningKeys keys = SigningKeys::generate();
    const QByteArray archive = programArchive(QStringLiteral("build 2"));
    const QString architecture = QSysInfo::currentCpuArchitecture();
    models.serve(QStringLiteral("murlowe.tar.gz"), {.body = archive});
    InstalledCopy installation;
    ASSERT_TRUE(installation.isValid());

    RunningProgram program(QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models"));
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_MODEL_SERVER"), models.baseUrl().toString());
    // The interface language the walk is in: English unless the run asks for another.
    const QString language = qEnvironmentVariable("MURLOWE_TEST_INTERFACE_LANGUAGE", QStringLiteral("en"));
    program.setEnvironmentValue(QStringLiteral("LANGUAGE"), language);
    // A copy that updates itself from the start (its feed has nothing yet), so automatic updates
    // can be switched.
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_UPDATE_FEED"),
                                models.baseUrl().resolved(QUrl(QStringLiteral("feed.json"))).toString());
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_UPDATE_KEY"),
                                QString::fromLatin1(keys.publicKey.toBase64()));
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_BUILD_NUMBER"), QStringLiteral("1"));
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_INSTALL_ROOT"), installation.layout().root);
    const ProgramTexts text({language});
    const QString shots = QStringLiteral("e2e-") + language;
    ProgramUser user(program, text);
    MURLOWE_REQUIRE(user.missing());
    const Headset headset;
    ASSERT_TRUE(headset.isLoaded()) << "the sound server took no second microphone";
    SecretStore& keyring = SecretStore::system();
    TokenStore::clearTokens(keyring);
    AccessibleProgram* ui = nullptr;
    const QStringList serviceArguments{QStringLiteral("--api-base"), service.baseUrl().toString()};
    const QString glossaryFile = program.dataDirectory() + QStringLiteral("/glossary.json");
    const QString scripted = QString::fromLatin1(TinyWhisperModel::kScriptedText).trimmed();

    // A new account by e-mail on the service, then the model with its progress.
    ASSERT_TRUE(user.start(serviceArguments)) << user.log();
    ui = &user.ui();
    ASSERT_NO_FATAL_FAILURE(user.signUpByEmail(kEmail, kPassword, shots));
    EXPECT_TRUE(service.hasAccount(kEmail));
    const std::optional<QList<double>> download =
        user.followProgress([&] { return ui->waitForName(text("perm.title"), 0).has_value(); },
                            shots + QStringLiteral("-3-download"));
    ASSERT_TRUE(download) << user.log();
    EXPECT_GE(download->size(), 2) << "no progress between the start and the end of the download";
    EXPECT_TRUE(std::is_sorted(download->begin(), download->end()));
    EXPECT_EQ(models.requestCount(ModelDownloader::whisperCppModelKey), 1);
    ASSERT_NO_FATAL_FAILURE(user.finishFlow(shots));
    const std::optional<QString> token = TokenStore::refreshToken(keyring);
    ASSERT_TRUE(token);
    EXPECT_TRUE(service.isRefreshTokenValid(*token));

    // The new address waits for confirmation until the service has it confirmed; the program learns
    // of it when its event stream connects again.
    ASSERT_TRUE(ui->waitForName(text("email_confirmation.resend"), kStepMs)) << ui->describe().toStdString();
    ProgramUser::shot(shots + QStringLiteral("-7-home-unconfirmed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.openEventStreams() == 1; }, kStepMs));
    service.setProfileValue(kEmail, QStringLiteral("emailConfirmed"), true);
    service.closeEventStreams();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !ui->waitForName(text("email_confirmation.resend"), 0); }, kStepMs))
        << ui->describe().toStdString();

    // A dictation by the push-to-talk hotkey.
    EXPECT_EQ(user.dictateByHotkey(QStringLiteral("hello world"), shots), scripted);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), scripted);
    EXPECT_EQ(program.historyTexts(), QStringList{scripted});

    // The entry corrected on the history screen teaches the glossary a term, which goes to the service.
    const QString corrected = QStringLiteral("Hello Kubernetes world.");
    ASSERT_NO_FATAL_FAILURE(user.openSection("history"));
    ASSERT_NO_FATAL_FAILURE(user.editHistoryEntry(scripted, corrected));
    ASSERT_TRUE(ui->waitForName(corrected, kStepMs)) << ui->describe().toStdString();
    ProgramUser::shot(shots + QStringLiteral("-8-history-edited"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.historyTexts() == QStringList{corrected}; }, kStepMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return termIds(readJson(glossaryFile).toArray()).contains(QStringLiteral("Kubernetes")); },
        kStepMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return termIds(service.glossary(kEmail)).contains(QStringLiteral("Kubernetes")); }, kStepMs));

    // A term added on the glossary screen reaches the service and takes the service's id here.
    ASSERT_NO_FATAL_FAILURE(user.openSection("glossary"));
    ASSERT_TRUE(ui->waitForName(QStringLiteral("Kubernetes"), kStepMs)) << ui->describe().toStdString();
    ASSERT_NO_FATAL_FAILURE(user.addGlossaryTerm(QStringLiteral("Pulumi")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return termIds(service.glossary(kEmail)).contains(QStringLiteral("Pulumi")); }, kStepMs));
    const QString pulumiId = termIds(service.glossary(kEmail)).value(QStringLiteral("Pulumi"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return termIds(readJson(glossaryFile).toArray()).value(QStringLiteral("Pulumi")) == pulumiId; },
        kStepMs))
        << readJson(glossaryFile).toArray().size();

    // Changed on the service (from another computer); the service's streams start again, and the
    // program's new connection brings the change in.
    QJsonArray remote = service.glossary(kEmail);
    for (auto entry = remote.begin(); entry != remote.end(); ++entry) {
        QJsonObject object = entry->toObject();
        if (object[QStringLiteral("term")] == QStringLiteral("Pulumi"))
            object[QStringLiteral("term")] = QStringLiteral("Pulumi Cloud");
        *entry = object;
    }
    service.setGlossary(kEmail, remote);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.openEventStreams() == 1; }, kStepMs));
    service.closeEventStreams();
    EXPECT_TRUE(ui->waitForName(QStringLiteral("Pulumi Cloud"), kStepMs)) << ui->describe().toStdString();
    ProgramUser::shot(shots + QStringLiteral("-9-glossary-from-service"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return termIds(readJson(glossaryFile).toArray()).value(QStringLiteral("Pulumi Cloud")) ==
                   pulumiId;
        },
        kStepMs));

    // Settings: the smart mode, Russian recognition with its model installed, the headset, and no
    // quiet installs.
    ASSERT_NO_FATAL_FAILURE(user.openSection("settings"));
    ASSERT_TRUE(ui->press(text("settings.mode.smart.title"), kStepMs)) << ui->describe().toStdString();
    ASSERT_TRUE(ui->press(text("settings.recognition.language.ru"), kStepMs));
    ASSERT_TRUE(ui->press(text("settings.recognition.install"), kStepMs)) << ui->describe().toStdString();
    const ModelLocations locations(program.dataDirectory());
    // The card tells the progress in its words: "Downloading… 42%".
    const QString downloading = text("settings.recognition.installing").section(QStringLiteral("%@"), 0, 0);
    const std::optional<QList<double>> install = user.followProgress(
        [&] {
            return locations.isRussianInstalled() &&
                   !ui->waitForName(text("settings.recognition.install"), 0);
        },
        shots + QStringLiteral("-10-russian-model"),
        [&](const AccessibleProgram::Node& node) -> std::optional<double> {
            if (!node.name.startsWith(downloading))
                return std::nullopt;
            return node.name.mid(downloading.size()).chopped(1).toDouble();
        });
    ASSERT_TRUE(install) << user.log();
    EXPECT_GE(install->size(), 2) << "no progress while the Russian model came";
    EXPECT_TRUE(std::is_sorted(install->begin(), install->end()));
    ASSERT_TRUE(ui->press(QStringLiteral("check box"), text("settings.updates.auto.title"), kStepMs));
    ASSERT_NO_FATAL_FAILURE(user.choose(0, kHeadsetName));
    ProgramUser::shot(shots + QStringLiteral("-11-settings"));
    const auto configuration = [&] {
        return readJson(program.dataDirectory() + QStringLiteral("/config.json"));
    };
    const auto changed = [&] {
        const QJsonValue config = configuration();
        return config[QStringLiteral("mode")] == QStringLiteral("smart") &&
               config[QStringLiteral("speech_language")] == QStringLiteral("ru") &&
               config[QStringLiteral("input_device_uid")] == kHeadsetSource &&
               config[QStringLiteral("auto_install_updates")] == false;
    };
    ASSERT_TRUE(QTest::qWaitFor(changed, kStepMs))
        << QJsonDocument(configuration().toObject()).toJson().toStdString();

    // Started again, now with an update on the feed: the settings hold, and a tap of the toggle
    // hotkey records the headset and recognises Russian.
    models.serve(QStringLiteral("feed.json"),
                 {.body = feedJson({keys.release({.version = kNewVersion,
                                                  .build = 2,
                                                  .architecture = architecture,
                                                  .url = QStringLiteral("murlowe.tar.gz"),
                                                  .notes = kReleaseNotes},
                                                 archive)})});
    ASSERT_TRUE(user.restart(serviceArguments)) << user.log();
    ui = &user.ui();
    ASSERT_TRUE(program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << user.log();
    EXPECT_TRUE(changed());
    ASSERT_NO_FATAL_FAILURE(user.openSection("settings"));
    EXPECT_TRUE(ui->waitForName(kHeadsetName, kStepMs)) << ui->describe().toStdString();
    // The engine's words, begun as a sentence.
    QString russian = QString::fromUtf8(TinyTransducerModel::kExpectedText);
    russian[0] = russian[0].toUpper();
    // The speech goes into the headset alone.
    const QString virtualMicrophone = TestEnvironment::microphonePipe();
    qputenv("MURLOWE_TEST_MIC_PIPE", headset.pipe().toLocal8Bit());
    bool headsetRecorded = false;
    EXPECT_EQ(user.dictateByToggle(TestSpeech::pcm16(QStringLiteral("privet mir"), QStringLiteral("ru")),
                                   shots + QStringLiteral("-restarted"),
                                   [&] { headsetRecorded = QTest::qWaitFor(&Headset::isRecorded, kStepMs); }),
              russian);
    EXPECT_TRUE(headsetRecorded) << "the recording did not read the chosen microphone";
    qputenv("MURLOWE_TEST_MIC_PIPE", virtualMicrophone.toLocal8Bit());
    EXPECT_EQ(program.historyTexts(), (QStringList{russian, corrected}));

    // The update on the feed: offered in the sidebar, and its window names the version.
    const QString banner = text("sidebar.update.available") + QLatin1Char(' ') + kNewVersion;
    ASSERT_TRUE(ui->press(banner, kStepMs)) << ui->describe().toStdString() << user.log();
    EXPECT_TRUE(ui->waitForName(QStringLiteral("Murlowe ") + kNewVersion, kStepMs))
        << ui->describe().toStdString();
    ASSERT_TRUE(ui->waitForName(text("update.ready.title"), kStepMs))
        << ui->describe().toStdString() << user.log();
    EXPECT_TRUE(ui->waitForName(text("update.whatsnew.title"), 0));
    EXPECT_TRUE(ui->waitFor(
        [](const AccessibleProgram::Node& node) { return node.name.contains("Dictation starts faster"); },
        0));
    ProgramUser::shot(shots + QStringLiteral("-12-update"));
    ASSERT_TRUE(ui->press(text("update.later"), kStepMs));
    EXPECT_EQ(installation.currentTarget(), QStringLiteral("versions/1")) << "nothing installs without a yes";

    // Signing out forgets the refresh token; signing in by e-mail brings the account back.
    ASSERT_NO_FATAL_FAILURE(user.openSection("account"));
    ASSERT_NO_FATAL_FAILURE(user.signOut());
    ProgramUser::shot(shots + QStringLiteral("-13-signed-out"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TokenStore::refreshToken(keyring); }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(user.signInByEmail(kEmail, kPassword));
    EXPECT_EQ(service.requests("POST", "/api/v1/auth/login").size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TokenStore::refreshToken(keyring).has_value(); }, kStepMs));
}

} // namespace
