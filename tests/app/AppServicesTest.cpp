#include "Murlowe/app/AppServices.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/onboarding/OnboardingFlow.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/FakeService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyChatModel.h"
#include "tests/support/TinyTransducerModel.h"
#include "tests/support/TinyWhisperModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <optional>

// The composition root as `murlowe` builds it, in a private home, quitting while its work is under
// way: the speech engines warming up, the clean-up model downloading or loading, the first run
// downloading the speech model. Nothing of the program may run on once it is gone (under the
// sanitizers a use of what it freed ends the run), and nothing it was writing is left behind.
namespace {

constexpr int kWaitMs = 30'000;

QTemporaryDir* home = nullptr;

class PrivateHome : public testing::Environment {
public:
    void SetUp() override
    {
        home = new QTemporaryDir;
        // Read by the program as it builds itself, so this home is the only one it sees.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            qputenv(name, home->filePath(QString::fromLatin1(name)).toUtf8());
        // Earlier builds staged downloads in the temporary folder: this one shows that none land there.
        qputenv("TMPDIR", home->filePath(QStringLiteral("tmp")).toUtf8());
        // The account on this computer: no service to reach.
        qunsetenv("MURLOWE_API_BASE");
    }
    void TearDown() override
    {
        delete home;
        home = nullptr;
    }
};

[[maybe_unused]] testing::Environment* const privateHome = testing::AddGlobalTestEnvironment(new PrivateHome);

class AppServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
        // Each case starts from a first start: no settings, models or account of an earlier one.
        QDir(ConfigStore::directory()).removeRecursively();
        QDir temporary(home->filePath(QStringLiteral("tmp")));
        temporary.removeRecursively();
        temporary.mkpath(QStringLiteral("."));
        UserDefaults::standard().setValue(OnboardingFlow::kFinishedKey, false);
        UserDefaults::standard().setValue(OnboardingFlow::kStepKey, 0);
    }

    void TearDown() override { quit(); }

    AppServices& start(AppConfiguration configuration = {})
    {
        m_program = std::make_unique<AppServices>(std::move(configuration));
        return *m_program;
    }

    // The program's root goes, as it does when the event loop ends; then whatever of its work is
    // still running gets the chance to run, here, where the sanitizers see what it touches.
    void quit()
    {
        if (!m_program)
            return;
        m_program.reset();
        m_linesAtQuit = m_log.lines().size();
        EngineExecutor::pool()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // What the program's work logged after the program was gone.
    QStringList linesAfterQuit() const
    {
        return m_linesAtQuit ? m_log.lines().mid(*m_linesAtQuit) : QStringList();
    }

    qsizetype linesContaining(const QString& fragment) const
    {
        const QStringList lines = m_log.lines();
        return lines.first(m_linesAtQuit.value_or(lines.size())).filter(fragment).size();
    }

    // Waits, running the program meanwhile, until `path` was asked for.
    static bool requested(const LoopbackFileServer& files, const QString& path)
    {
        return QTest::qWaitFor([&] { return files.requestCount(path) > 0; }, kWaitMs);
    }

    // Partial downloads in the temporary folder or staged beside the models.
    static QStringList leftovers()
    {
        QStringList found = QDir(home->filePath(QStringLiteral("tmp"))).entryList(QDir::Files | QDir::Hidden);
        QDirIterator it(ConfigStore::directory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral(".mlw-")))
                found.append(path);
        }
        return found;
    }

    LogCapture m_log;
    std::optional<qsizetype> m_linesAtQuit;
    std::unique_ptr<AppServices> m_program;
};

// Both engines are installed, so the launch warms the whisper.cpp engine and then the Russian one.
TEST_F(AppServicesTest, QuittingWhileTheSpeechEnginesWarmUpLeavesNoWarmUpRunning)
{
    MURLOWE_REQUIRE(TinyTransducerModel::missingGenerator());
    const ModelLocations models = ModelLocations::current();
    ASSERT_TRUE(TinyWhisperModel::install(models.whisperCppFile()));
    ASSERT_EQ(TinyTransducerModel::installAsRussianModel(models.russianFolder()), QString());

    start().launch();
    quit();
    EXPECT_EQ(linesAfterQuit(), QStringList());
}

struct CleanUpMoment {
    const char* name;
    bool downloading; // the model's answer held back; else the download done and the model loading
};

class QuitWhileTheCleanUpModelPrepares : public AppServicesTest,
                                         public testing::WithParamInterface<CleanUpMoment> {};

TEST_P(QuitWhileTheCleanUpModelPrepares, NothingOfItRunsOnOrStaysBehind)
{
    QFile model(TinyChatModel::path());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray weights = model.readAll();
    LoopbackFileServer files;
    LoopbackFileServer::Response answer{weights};
    answer.held = GetParam().downloading;
    files.serve(QStringLiteral("model.gguf"), answer);
    AppConfiguration configuration;
    configuration.cleanUpModel =
        ModelSource{files.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), weights.size(),
                    QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex()};

    AppServices& program = start(std::move(configuration));
    bool loading = false;
    QObject::connect(&program.postProcState(), &PostProcModelState::phaseChanged, &program,
                     [&](const PostProcModelState::Phase& phase) {
                         loading = loading || phase.kind() == PostProcModelState::Phase::Kind::preparing;
                     });
    program.settings().setSmartPostProcessing(true);
    if (GetParam().downloading)
        ASSERT_TRUE(requested(files, QStringLiteral("model.gguf")));
    else
        ASSERT_TRUE(QTest::qWaitFor([&] { return loading; }, kWaitMs));

    quit();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    files.release(QStringLiteral("model.gguf"));
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitWhileTheCleanUpModelPrepares,
                         testing::Values(CleanUpMoment{"Downloading", true}, CleanUpMoment{"Loading", false}),
                         [](const testing::TestParamInfo<CleanUpMoment>& testInfo) {
                             return testInfo.param.name;
                         });

// The first run's model step: the speech model's answer is held back while the program quits.
TEST_F(AppServicesTest, QuittingWhileTheFirstRunDownloadsTheSpeechModelLeavesNothingBehind)
{
    LoopbackFileServer files;
    LoopbackFileServer::Response held{QByteArray("lmgg") + QByteArray(4092, 'w')};
    held.held = true;
    files.serve(ModelDownloader::whisperCppModelKey, held);
    files.serve(ModelDownloader::modelArchiveKey, held);
    AppConfiguration configuration;
    configuration.models = ModelDownloader::Options::server(files.baseUrl());
    configuration.models.whisperCpp.size = -1;
    configuration.models.whisperCpp.sha256.clear();
    UserDefaults::standard().setValue(OnboardingFlow::kStepKey,
                                      OnboardingSteps::rawValue(OnboardingStep::bootstrap));

    AppServices& program = start(std::move(configuration));
    program.windows().open(QStringLiteral("main"));
    const QString key = ChipDetector::detect() == Chip::Intel ? ModelDownloader::whisperCppModelKey
                                                              : ModelDownloader::modelArchiveKey;
    ASSERT_TRUE(requested(files, key));

    quit();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    files.release(ModelDownloader::whisperCppModelKey);
    files.release(ModelDownloader::modelArchiveKey);
}

// The profile is refreshed every minute and mostly comes back as it was: only signing in or out
// arms the hotkeys again.
TEST_F(AppServicesTest, OnlyAChangeOfSignInStateConfiguresTheHotkeysAgain)
{
    AppServices& program = start();
    AuthSession& session = program.session();
    session.registerAccount(QStringLiteral("ada@murlowe.test"), QStringLiteral("Analytical-Engine-1843"),
                            QStringLiteral("Ada"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.isSignedIn() && !session.isAuthenticating(); }, kWaitMs));
    const QString configured = QStringLiteral("configureGlobalHotkey");
    const qsizetype afterSignIn = linesContaining(configured);
    EXPECT_EQ(afterSignIn, 1);

    for (int poll = 0; poll < 3; ++poll) {
        QFuture<void> refreshed = session.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    }
    EXPECT_EQ(linesContaining(configured), afterSignIn);

    session.signOut();
    EXPECT_EQ(linesContaining(configured), afterSignIn + 1);
}

// The start an update installed silently makes takes nothing from the user: the window that stands
// in for the missing tray comes minimized, without the keyboard, and the desktop's paste consent
// (asked at each start where the desktop keeps none) waits until the user turns to the program. Then
// the window says what version came.
TEST_F(AppServicesTest, AStartAfterASilentUpdateTakesNothingFromTheUser)
{
    UserDefaults::standard().setValue(OnboardingFlow::kFinishedKey, true);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.101"));
    FakeKeyInjector* keys = nullptr;
    AppConfiguration configuration;
    configuration.arguments =
        LaunchArguments({QStringLiteral("murlowe"), QStringLiteral("--after-silent-update")});
    configuration.keys = [&keys](OwnKeyEvents&) {
        auto made = std::make_unique<FakeKeyInjector>();
        keys = made.get();
        return made;
    };
    AppServices& program = start(std::move(configuration));
    program.launch();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return linesContaining(QStringLiteral("window at launch")) > 0; }, kWaitMs));
    ASSERT_TRUE(program.hotkeys().isArmed());
    EXPECT_EQ(keys->armedReports, 0) << "the desktop's consent dialog came up over the user's work";
    QWidget* window = program.windows().window(QStringLiteral("main"));
    ASSERT_TRUE(window) << "no window stands in for the missing tray";
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_FALSE(program.toasts().current());

    program.windows().open(QStringLiteral("main"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(keys->armedReports, 1);
    ASSERT_TRUE(program.toasts().current());
    EXPECT_TRUE(program.toasts().current()->message.contains(QStringLiteral("1.0.101")))
        << program.toasts().current()->message.toStdString();
}

// The service address in either spelling of the command line reaches the account service: the
// root reads it from the arguments it is given, as the program's restarts hand them on.
TEST_F(AppServicesTest, TheServiceAddressOfEitherSpellingReachesTheService)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    const QString base = service.baseUrl().toString();
    const struct {
        QStringList arguments;
        QString email;
    } cases[] = {
        {{QStringLiteral("murlowe"), QStringLiteral("--api-base"), base}, QStringLiteral("two@murlowe.test")},
        {{QStringLiteral("murlowe"), QStringLiteral("--api-base=") + base},
         QStringLiteral("one@murlowe.test")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        AppConfiguration configuration;
        configuration.arguments = LaunchArguments(c.arguments);
        AppServices& program = start(std::move(configuration));
        EXPECT_EQ(program.serviceChoice().kind, ServiceChoice::Kind::real);
        EXPECT_EQ(linesContaining(QStringLiteral("Murlowe: account service at ") + base), 1);
        program.session().registerAccount(c.email, QStringLiteral("Analytical-Engine-1843"),
                                          QStringLiteral("Ada"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.hasAccount(c.email); }, kWaitMs))
            << "the account went elsewhere";
        quit();
        m_linesAtQuit.reset();
        m_log.clear();
    }
    TokenStore::clearTokens(SecretStore::system());
}

} // namespace
