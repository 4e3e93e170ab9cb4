#include "Murlowe/account/TokenStore.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "tests/support/FakeService.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

// The built program on its failure paths, driven as a person uses it: a service that is down, a
// model server that fails, no microphone, and a program killed mid-way. Each ends with what the
// user is shown and with nothing lost.
namespace {

constexpr int kStepMs = ProgramUser::kStepMs;
// The event stream retries a service that is down after at most 30 s.
constexpr int kReconnectMs = 45'000;
const QString kPassword = QStringLiteral("Quiet-Harbour-42");
const QByteArray kGlossaryPath = "/api/v1/glossary";

QString scriptedText()
{
    return QString::fromLatin1(TinyWhisperModel::kScriptedText).trimmed();
}

// The program's files that do not decode as JSON, or that should be there and are not. Every file
// of its data folder is read: a store cut short by a kill would show here.
QStringList brokenFiles(const RunningProgram& program, const QStringList& required)
{
    const QDir folder(program.dataDirectory());
    QStringList broken;
    for (const QString& name : required) {
        if (!folder.exists(name))
            broken.append(name + QStringLiteral(": missing"));
    }
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), &error);
        if (error.error != QJsonParseError::NoError || document.isNull())
            broken.append(name + QStringLiteral(": ") + error.errorString());
    }
    return broken;
}

QStringList queuedTerms(const RunningProgram& program)
{
    const GlossaryOutbox outbox(program.dataDirectory() + QStringLiteral("/glossary_outbox.json"));
    QStringList terms;
    for (const GlossaryOp& op : outbox.ops())
        terms.append(op.term);
    return terms;
}

QStringList serviceTerms(const FakeService& service, const QString& email)
{
    QStringList terms;
    for (const QJsonValue& entry : service.glossary(email))
        terms.append(entry[QLatin1String("term")].toString());
    return terms;
}

class EndToEndFailuresTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(m_user.missing());
        ASSERT_TRUE(m_service.start());
        m_arguments = {QStringLiteral("--api-base"), m_service.baseUrl().toString()};
        // The recognition model is in place: preparing it only warms it up.
        const ModelLocations models(m_program.dataDirectory());
        ASSERT_TRUE(TinyWhisperModel::install(models.whisperCppFile()));
    }

    // A new account on the service, then the first-run flow to its end, then the program quits.
    void onboard(const QString& shotPrefix)
    {
        ASSERT_TRUE(m_user.start(m_arguments)) << m_user.log();
        ASSERT_NO_FATAL_FAILURE(m_user.signUpByEmail(m_email, kPassword, shotPrefix));
        ASSERT_NO_FATAL_FAILURE(m_user.finishFlow(shotPrefix));
        ASSERT_TRUE(m_program.stop()) << m_user.log();
    }

    // A start as the user's session makes it, then a click on the launcher for the main window. The
    // second launch ends before the program has handled it, and the window takes the keyboard when
    // it is handled: a window dictated into before then would lose the keyboard, and the paste.
    void startWithMainWindow()
    {
        ASSERT_TRUE(m_user.start(m_arguments)) << m_user.log();
        ASSERT_EQ(m_program.launchAgain({}), 0);
        ASSERT_TRUE(m_program.waitForLine(QStringLiteral("Murlowe: reopened"), kStepMs)) << m_user.log();
        ASSERT_TRUE(QTest::qWaitFor([&] { return programHasTheKeyboard(); }, kStepMs))
            << "the main window never took the keyboard\n"
            << m_user.log();
    }

    // Holds the push-to-talk keys until the indicator shows the microphone blocked, takes a picture
    // named `shotName`, and lets go; false when the indicator never showed it.
    bool pressFindingTheMicrophoneBlocked(const QString& shotName)
    {
        const qsizetype before = m_program.overlayLog().count(QStringLiteral("show micBlocked"));
        m_user.keyboard().press("Alt_L");
        m_user.keyboard().press("Super_L");
        const bool blocked = QTest::qWaitFor(
            [&] { return m_program.overlayLog().count(QStringLiteral("show micBlocked")) > before; },
            kStepMs);
        ProgramUser::shot(shotName);
        m_user.keyboard().release("Super_L");
        m_user.keyboard().release("Alt_L");
        return blocked;
    }

    bool programHasTheKeyboard()
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowpid")});
        return xdotool.waitForFinished(10'000) &&
               xdotool.readAllStandardOutput().trimmed().toLongLong() == m_program.process().processId();
    }

    // The program has stored the refresh token the service last gave it and has no refresh under
    // way. The service replaces the token on every refresh, and a start refreshes more than once
    // (each request sent before the first new access token is refused and refreshes again): a kill
    // in between would sign the user out, which is not what these walks are about.
    bool sessionSettled()
    {
        const std::optional<QString> stored = TokenStore::refreshToken(SecretStore::system());
        return stored && m_service.isLatestSession(m_email, *stored);
    }

    RunningProgram m_program;
    // The interface language the program picks from the environment (LANGUAGE=ru for Russian).
    const ProgramTexts m_text{LocalizationCenter::systemPreferredLanguages()};
    ProgramUser m_user{m_program, m_text};
    FakeService m_service;
    QStringList m_arguments;
    const QString m_email =
        QStringLiteral("%1@murlowe.test")
            .arg(
                QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()).toLower());
};

// Signed in and set up, the user starts the program while the service is down: they stay signed
// in, dictation stays on, and a term added meanwhile waits in the outbox until the service is back.
TEST_F(EndToEndFailuresTest, ServiceDownAtStartKeepsTheUserInAndDeliversTheQueuedTermWhenBack)
{
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("service-down")));
    const quint16 port = m_service.baseUrl().port();
    m_service.stop();

    ASSERT_NO_FATAL_FAILURE(startWithMainWindow());
    AccessibleProgram& ui = m_user.ui();
    ASSERT_TRUE(ui.waitForName(m_text("status.active"), kStepMs)) << ui.describe().toStdString();
    ProgramUser::shot(QStringLiteral("service-down-home"));
    ASSERT_NO_FATAL_FAILURE(m_user.openSection("glossary"));
    ASSERT_NO_FATAL_FAILURE(m_user.addGlossaryTerm(QStringLiteral("Kubernetes")));
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("Murlowe glossary outbox: flush paused"), kStepMs))
        << m_user.log();
    ProgramUser::shot(QStringLiteral("service-down-glossary-queued"));
    EXPECT_EQ(queuedTerms(m_program), QStringList{QStringLiteral("Kubernetes")});
    // A service that cannot be reached is no reason to sign the user out, nor to interrupt them:
    // the term is theirs already and goes out later.
    EXPECT_FALSE(ui.waitForName(m_text("error.auth_expired"), 0));
    EXPECT_FALSE(ui.waitForName(m_text("error.network"), 0));
    EXPECT_TRUE(ui.waitForName(m_text("status.active"), 0));

    ASSERT_TRUE(m_service.start(port));
    // Nothing to do for the user: the event stream's next attempt finds the service back, and the
    // queue goes out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return serviceTerms(m_service, m_email).contains(QStringLiteral("Kubernetes")); },
        kReconnectMs))
        << m_user.log();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queuedTerms(m_program).isEmpty(); }, kStepMs));
    EXPECT_EQ(serviceTerms(m_service, m_email), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_TRUE(ui.waitForName(QStringLiteral("Kubernetes"), 0));
    EXPECT_FALSE(ui.waitForName(m_text("error.auth_expired"), 0));
}

// Started plainly after the first run, with no sound server at all: the hotkey shows the blocked
// microphone until it is let go, the home screen says the sound server is missing, and nothing is
// delivered.
TEST_F(EndToEndFailuresTest, MicrophoneMissingShowsTheBlockedIndicatorAndTheBannerAndDeliversNothing)
{
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("no-microphone")));
    m_program.setEnvironmentValue(QStringLiteral("PULSE_SERVER"),
                                  QStringLiteral("unix:/nonexistent/murlowe-no-sound-server"));
    ASSERT_NO_FATAL_FAILURE(startWithMainWindow());
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << m_user.log();

    ASSERT_TRUE(pressFindingTheMicrophoneBlocked(QStringLiteral("no-microphone-blocked")))
        << m_program.overlayLog().toStdString() << m_user.log();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_program.overlayLog().endsWith(QStringLiteral("hide\n")); }, kStepMs))
        << m_program.overlayLog().toStdString();

    EXPECT_TRUE(m_user.ui().waitForName(m_text("home.perm.mic.no_sound_server"), kStepMs))
        << m_user.ui().describe().toStdString();
    ProgramUser::shot(QStringLiteral("no-microphone-banner"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<RecordedRequest> reports = m_service.requests("POST", "/api/v1/reports");
            return std::any_of(reports.begin(), reports.end(), [](const RecordedRequest& report) {
                return report.body.contains("mic_denied");
            });
        },
        kStepMs));
    EXPECT_EQ(m_program.historyTexts(), QStringList());
}

// The sound server dies under the running program and stays away past Qt Multimedia's one retry
// of its connection (the log line below is that retry failing), then comes back, as after an update
// of the sound server: the next dictation records and lands, with no restart of the program, also
// after the home screen was shown and left.
TEST_F(EndToEndFailuresTest, SoundServerRestartedDuringTheRunRecordsTheNextDictation)
{
    MURLOWE_REQUIRE(SoundServer::missing());
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("sound-server")));
    ASSERT_NO_FATAL_FAILURE(startWithMainWindow());
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << m_user.log();
    EXPECT_EQ(m_user.dictateByHotkey(QStringLiteral("hello world"), QStringLiteral("sound-server-before")),
              scriptedText());
    const qint64 run = m_program.process().processId();
    ASSERT_NO_FATAL_FAILURE(m_user.openSection("history"));

    ASSERT_TRUE(SoundServer::kill());
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("pa_context_connect() failed"), kStepMs))
        << m_user.log();
    ASSERT_TRUE(SoundServer::bringBack());

    EXPECT_EQ(m_user.dictateByHotkey(QStringLiteral("hello world"), QStringLiteral("sound-server-after")),
              scriptedText());
    EXPECT_EQ(m_program.historyTexts(), QStringList({scriptedText(), scriptedText()}));
    EXPECT_EQ(m_program.process().state(), QProcess::Running) << "the program restarted itself";
    EXPECT_EQ(m_program.process().processId(), run);
}

// The sound server goes away under home, and a press finds it gone: the banner says the server is
// missing, with no button that cannot help. Then the banner follows the microphone's readings with
// no dictation to teach it: the server back without its input, it says there is no microphone; the
// input loaded, it goes within a few seconds, and nothing restarted the program.
TEST_F(EndToEndFailuresTest, SoundServerOutageIsNamedOnHomeAndItsBannerGoesWhenItEnds)
{
    MURLOWE_REQUIRE(SoundServer::missing());
    // A reading every second while home shows the microphone missing, and the microphone's own
    // watch every two: the banner follows within a few seconds (walking the accessibility tree takes
    // a while of its own on a busy machine).
    constexpr int kFollowMs = 8'000;
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("outage-banner")));
    ASSERT_NO_FATAL_FAILURE(startWithMainWindow());
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << m_user.log();
    const qint64 run = m_program.process().processId();
    AccessibleProgram& ui = m_user.ui();
    const auto shows = [&](const char* key) { return ui.waitForName(m_text(key), 0).has_value(); };
    const auto showsAnyOf = [&](std::initializer_list<const char*> keys) {
        const QString tree = ui.describe();
        return std::any_of(keys.begin(), keys.end(), [&](const char* key) {
            return tree.contains(QLatin1Char('"') + m_text(key) + QLatin1Char('"'));
        });
    };
    const QString noServer = m_text("home.perm.mic.no_sound_server");
    const QString noInput = m_text("home.perm.mic.no_input");

    ASSERT_TRUE(SoundServer::kill());
    ASSERT_TRUE(pressFindingTheMicrophoneBlocked(QStringLiteral("outage-blocked")))
        << m_program.overlayLog().toStdString() << m_user.log();
    EXPECT_TRUE(ui.waitForName(noServer, kStepMs)) << ui.describe().toStdString();
    EXPECT_FALSE(shows("home.perm.fix")) << "a button that cannot bring the sound server back";
    ProgramUser::shot(QStringLiteral("outage-banner-no-server"));

    ASSERT_TRUE(SoundServer::bringBackWithoutMicrophone());
    EXPECT_TRUE(ui.waitForName(noInput, kFollowMs)) << ui.describe().toStdString();
    EXPECT_TRUE(shows("home.perm.fix")) << "the sound settings choose an input";
    ProgramUser::shot(QStringLiteral("outage-banner-no-input"));

    ASSERT_TRUE(SoundServer::loadMicrophone());
    QElapsedTimer back;
    back.start();
    const bool gone = QTest::qWaitFor(
        [&] {
            return !showsAnyOf({"home.perm.mic", "home.perm.mic.no_sound_server", "home.perm.mic.no_input",
                                "home.perm.fix"});
        },
        kFollowMs);
    EXPECT_TRUE(gone) << "the banner still stood " << back.elapsed() << " ms after the microphone was back\n"
                      << ui.describe().toStdString();
    if (gone)
        std::printf("the banner went %lld ms after the microphone was back\n",
                    static_cast<long long>(back.elapsed()));
    EXPECT_EQ(m_program.process().processId(), run) << "the program restarted itself";
}

// SIGKILL while recording, while transcribing and while a glossary change is on its way: every
// store still decodes at the next start, which starts as usual and sends the change still queued.
TEST_F(EndToEndFailuresTest, KilledMidDictationAndMidGlossaryEditLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("killed")));
    // The main window up first, so that it takes no focus from the window dictated into.
    ASSERT_NO_FATAL_FAILURE(startWithMainWindow());
    ASSERT_TRUE(m_user.ui().waitForName(m_text("status.active"), kStepMs)) << m_user.log();
    ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs)) << m_user.log();
    EXPECT_EQ(m_user.dictateByHotkey(QStringLiteral("hello world"), QStringLiteral("killed")),
              scriptedText());
    const QStringList history = m_program.historyTexts();
    ASSERT_EQ(history, QStringList{scriptedText()});

    for (const QString& killedWhile : {QStringLiteral("recording"), QStringLiteral("transcribing")}) {
        SCOPED_TRACE(killedWhile.toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sessionSettled(); }, kStepMs)) << m_user.log();
        VirtualMicrophone microphone;
        const qsizetype shownBefore = m_program.overlayLog().count(QStringLiteral("show ") + killedWhile);
        const auto shown = [&] {
            return m_program.overlayLog().count(QStringLiteral("show ") + killedWhile) > shownBefore;
        };
        // The indicator's log goes on from the runs before: only a new line tells of this recording.
        const qsizetype recordingsBefore = m_program.overlayLog().count(QStringLiteral("show recording"));
        m_user.keyboard().press("Alt_L");
        m_user.keyboard().press("Super_L");
        if (QTest::qWaitFor(
                [&] {
                    return m_program.overlayLog().count(QStringLiteral("show recording")) > recordingsBefore;
                },
                kStepMs))
            microphone.speak(TestSpeech::pcm16(QStringLiteral("hello world")));
        if (killedWhile == QStringLiteral("transcribing")) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, ProgramUser::kDictationMs));
            m_user.keyboard().release("Super_L");
            m_user.keyboard().release("Alt_L");
        }
        const bool reached = QTest::qWaitFor(shown, kStepMs);
        ASSERT_TRUE(m_program.killNow());
        m_user.keyboard().release("Super_L");
        m_user.keyboard().release("Alt_L");
        EXPECT_TRUE(reached) << m_program.overlayLog().toStdString();
        EXPECT_EQ(brokenFiles(m_program, {QStringLiteral("user.json"), QStringLiteral("history.json")}),
                  QStringList());
        // The dictation cut short is either whole in the history or not there at all.
        const QStringList after = m_program.historyTexts();
        EXPECT_TRUE(after == history || after == QStringList{scriptedText()} + history)
            << after.join('|').toStdString();

        ASSERT_TRUE(m_user.start(m_arguments)) << m_user.log();
        ASSERT_TRUE(m_program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs))
            << m_user.log();
    }

    // The service takes the term's request and never answers it; the program dies meanwhile.
    m_service.hold("POST", kGlossaryPath);
    ASSERT_EQ(m_program.launchAgain({}), 0);
    ASSERT_NO_FATAL_FAILURE(m_user.openSection("glossary"));
    ASSERT_NO_FATAL_FAILURE(m_user.addGlossaryTerm(QStringLiteral("Kubernetes")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.heldCount() == 1; }, kStepMs)) << m_user.log();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionSettled(); }, kStepMs)) << m_user.log();
    ASSERT_TRUE(m_program.killNow());
    m_service.dropHeld();
    EXPECT_EQ(
        brokenFiles(m_program, {QStringLiteral("user.json"), QStringLiteral("history.json"),
                                QStringLiteral("glossary.json"), QStringLiteral("glossary_outbox.json")}),
        QStringList());
    EXPECT_EQ(queuedTerms(m_program), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(serviceTerms(m_service, m_email), QStringList());

    ASSERT_NO_FATAL_FAILURE(startWithMainWindow());
    EXPECT_TRUE(m_user.ui().waitForName(m_text("status.active"), kStepMs))
        << m_user.ui().describe().toStdString();
    ProgramUser::shot(QStringLiteral("killed-next-start"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return serviceTerms(m_service, m_email) == QStringList{QStringLiteral("Kubernetes")}; },
        kStepMs))
        << m_user.log();
    EXPECT_TRUE(QTest::qWaitFor([&] { return queuedTerms(m_program).isEmpty(); }, kStepMs));
    EXPECT_FALSE(m_program.historyTexts().isEmpty());
}

// How the model server fails while the first run prepares the model.
struct ServerFailure {
    const char* name;
    // The server on loopback, or none while nothing listens at `port`.
    std::function<std::unique_ptr<LoopbackFileServer>(quint16 port)> down;
    // What the model step says, in the interface language.
    const char* noticeKey;
    QVariant noticeArgument;
};

class ModelServerDown : public testing::TestWithParam<ServerFailure> {};

// The model step shows the failure with a retry; once the server answers, the retry downloads the
// model and the first run goes on.
TEST_P(ModelServerDown, TheModelStepShowsTheFailureAndItsRetryMovesOn)
{
    QFile model(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    LoopbackFileServer::Response good;
    good.body = model.readAll();

    // A port nobody listens on, kept for the server that comes back.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    std::unique_ptr<LoopbackFileServer> server = GetParam().down(port);
    if (server)
        port = server->baseUrl().port();

    RunningProgram program(QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models"));
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_MODEL_SERVER"),
                                QStringLiteral("http://127.0.0.1:%1/").arg(port));
    const ProgramTexts text(LocalizationCenter::systemPreferredLanguages());
    ProgramUser user(program, text);
    MURLOWE_REQUIRE(user.missing());
    const QString prefix = QStringLiteral("model-server-") + QString::fromLatin1(GetParam().name);

    ASSERT_TRUE(user.start()) << user.log();
    // An address per case: the keyring of the test session keeps each sign-up's password.
    const QString email = QStringLiteral("model.%1@murlowe.test").arg(QString::fromLatin1(GetParam().name));
    ASSERT_NO_FATAL_FAILURE(user.signUpByEmail(email, kPassword, prefix));
    ASSERT_TRUE(user.ui().waitForName(text("bootstrap.error.title"), kStepMs)) << user.log();
    EXPECT_TRUE(user.ui().waitForName(text("bootstrap.error.retry"), 0));
    const QString notice =
        Localization::format(text(GetParam().noticeKey), QLocale(), {GetParam().noticeArgument});
    EXPECT_TRUE(user.ui().waitForName(notice, 0)) << notice.toStdString() << "\n"
                                                  << user.ui().describe().toStdString();
    EXPECT_FALSE(user.ui().waitForName(text("common.continue"), 0));
    ProgramUser::shot(prefix + QStringLiteral("-failed"));
    EXPECT_FALSE(QFile::exists(ModelLocations(program.dataDirectory()).whisperCppFile()));

    if (!server)
        server = std::make_unique<LoopbackFileServer>(port);
    ASSERT_EQ(server->baseUrl().port(), port);
    server->serve(ModelDownloader::whisperCppModelKey, good);
    ASSERT_TRUE(user.ui().press(text("bootstrap.error.retry"), kStepMs));
    ASSERT_NO_FATAL_FAILURE(user.finishFlow(prefix));
    QFile installed(ModelLocations(program.dataDirectory()).whisperCppFile());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), good.body);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ModelServerDown,
    testing::Values(ServerFailure{"NotListening",
                                  [](quint16) { return std::unique_ptr<LoopbackFileServer>(); },
                                  "engine.model.network", QStringLiteral("Connection refused")},
                    ServerFailure{"Answers503",
                                  [](quint16) {
                                      auto server = std::make_unique<LoopbackFileServer>();
                                      LoopbackFileServer::Response unavailable;
                                      unavailable.status = 503;
                                      unavailable.body = "Service Unavailable";
                                      server->serve(ModelDownloader::whisperCppModelKey, unavailable);
                                      return server;
                                  },
                                  "engine.model.httpStatus", 503}),
    [](const testing::TestParamInfo<ServerFailure>& testInfo) { return std::string(testInfo.param.name); });

} // namespace
