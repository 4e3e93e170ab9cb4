#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/DictationCorrection.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/PostProcessor.h"
#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/ErrorReporter.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation/OverlayWindow.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelLocations.h"
#include "Murlowe/engines/SpeechEngines.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SessionEvents.h"
#include "tests/support/FakeService.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyChatModel.h"
#include "tests/support/TinyTransducerModel.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/support/XTestKeyboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr int kWaitMs = 30'000;
const QString kEmail = QStringLiteral("road@murlowe.test");
const QString kPassword = QStringLiteral("road-password");

// The real clean-up, with the transcripts it was given and its answers kept for the test.
class ObservedCleanUp final : public PostProcessor {
public:
    explicit ObservedCleanUp(std::shared_ptr<LLMHost> host)
        : m_real(std::make_shared<LocalLLMPostProcessor>(host))
    {
    }

    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) override
    {
        QFuture<QString> answer = m_real->process(text, glossary);
        const std::lock_guard lock(m_mutex);
        m_inputs.append(text);
        m_answers.append(answer);
        return answer;
    }
    bool leavesDevice() const override { return false; }

    QStringList inputs() const
    {
        const std::lock_guard lock(m_mutex);
        return m_inputs;
    }
    QList<QFuture<QString>> answers() const
    {
        const std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    std::shared_ptr<PostProcessor> m_real;
    mutable std::mutex m_mutex;
    QStringList m_inputs;
    QList<QFuture<QString>> m_answers;
};

// What stays up for the whole run: a private home, the account service on loopback with a signed-in
// session, the installed tiny models and the loaded clean-up model.
struct Surroundings {
    QTemporaryDir home;
    FakeService service;
    LoopbackFileServer files;
    std::shared_ptr<RealAPIClient> client;
    std::unique_ptr<AuthSession> session;
    PostProcModelState modelState;
    std::unique_ptr<ModelDownloader> downloader;
    std::shared_ptr<LLMHost> host;
    std::shared_ptr<ObservedCleanUp> cleanUp;
    std::unique_ptr<DictationCorrection> correction;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<GlossaryStore> glossary;
    std::unique_ptr<DictationStore> history;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<OverlayController> indicator;
    std::unique_ptr<SpeechEngines> engines;
    std::unique_ptr<ErrorReporter> reporter;
    // Registered as the application registers them; they go before what they name.
    std::unique_ptr<SharedInstance<AppSettings>> sharedSettings;
    std::unique_ptr<SharedInstance<GlossaryStore>> sharedGlossary;
    std::unique_ptr<SharedInstance<DictationStore>> sharedHistory;
    std::unique_ptr<SharedInstance<HotkeyManager>> sharedHotkeys;
    std::unique_ptr<SharedInstance<OverlayController>> sharedIndicator;
    std::unique_ptr<SharedInstance<ErrorReporter>> sharedReporter;
    QString missing; // what this machine lacks to drive the road: the cases skip
    QString fault;   // what went wrong preparing it: the cases fail
};

Surroundings* surroundings = nullptr;

// Whether the sound server has a recording stream open.
bool recordingStreamOpen()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    return pactl.waitForFinished(5000) && !pactl.readAllStandardOutput().trimmed().isEmpty();
}

class RoadEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        surroundings = new Surroundings;
        Surroundings& s = *surroundings;
        // Every shared store of the application is made on first use, so this private home is the
        // only one they ever see.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            qputenv(name, s.home.filePath(QString::fromLatin1(name)).toUtf8());
        s.missing = TestEnvironment::missingDisplay();
        if (s.missing.isEmpty())
            s.missing = VirtualMicrophone::missing();
        if (s.missing.isEmpty())
            s.missing = TinyTransducerModel::missingGenerator();
        if (!s.missing.isEmpty())
            return;
        if (!s.service.start()) {
            s.fault = QStringLiteral("the fake account service could not listen");
            return;
        }

        qputenv("MURLOWE_API_BASE", s.service.baseUrl().toString().toUtf8());
        s.service.addAccount(kEmail, kPassword, QStringLiteral("Road"));
        s.client = std::make_shared<RealAPIClient>(SecretStore::system(), UserDefaults::standard(),
                                                   RealAPIClient::Options());
        s.session = std::make_unique<AuthSession>(AuthSession::Services{
            .api = s.client,
            .clientControl = s.client.get(),
            .scheduler = Scheduler::main(),
            .toasts = ToastCenter::shared(),
            .defaults = UserDefaults::standard(),
            .secrets = SecretStore::system(),
            .oauth = OAuthClientSettings::builtIn(),
        });
        const QString dataDirectory = ConfigStore::directory();
        s.settings = std::make_unique<AppSettings>(AppSettings::Services{
            Autostart::system(), UserDefaults::standard(), LocalizationCenter::shared()});
        s.glossary = std::make_unique<GlossaryStore>(dataDirectory + QStringLiteral("/glossary.json"));
        s.history = std::make_unique<DictationStore>(dataDirectory + QStringLiteral("/history.json"));
        s.hotkeys = std::make_unique<HotkeyManager>(HotkeySource::createX11(), Scheduler::main());
        s.indicator = std::make_unique<OverlayController>(OverlayController::Dependencies{
            .scheduler = Scheduler::main(),
            .makePanel = [](OverlayController& owner) { return std::make_unique<OverlayWindow>(owner); },
            .screens = &ScreenLayout::current,
            .sessionEvents = SessionEvents::createSystem(),
            .logPath = OverlayController::defaultLogPath(),
        });
        s.downloader = std::make_unique<ModelDownloader>(ModelLocations::current());
        s.engines = std::make_unique<SpeechEngines>(*s.downloader, ModelLocations::current(),
                                                    [] { return std::make_unique<AudioCapture>(); });
        s.reporter = std::make_unique<ErrorReporter>(
            [client = s.client](const QString& kind, const QString& message, const QString& severity,
                                const QString& inputModel, const QMap<QString, QString>& context) {
                client->submitReport(kind, message, severity, inputModel, context).onFailed([] {});
            },
            [] { return rawValue(Whisper::language()); });
        s.sharedSettings = std::make_unique<SharedInstance<AppSettings>>(*s.settings);
        s.sharedGlossary = std::make_unique<SharedInstance<GlossaryStore>>(*s.glossary);
        s.sharedHistory = std::make_unique<SharedInstance<DictationStore>>(*s.history);
        s.sharedHotkeys = std::make_unique<SharedInstance<HotkeyManager>>(*s.hotkeys);
        s.sharedIndicator = std::make_unique<SharedInstance<OverlayController>>(*s.indicator);
        s.sharedReporter = std::make_unique<SharedInstance<ErrorReporter>>(*s.reporter);

        const ModelLocations locations = ModelLocations::current();
        QDir().mkpath(QFileInfo(locations.whisperCppFile()).path());
        if (!QFile::copy(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted),
                         locations.whisperCppFile()))
            s.fault = QStringLiteral("could not install the whisper model");
        if (s.fault.isEmpty())
            s.fault = TinyTransducerModel::installAsRussianModel(locations.russianFolder());

        QFile model(TinyChatModel::path());
        if (!model.open(QIODevice::ReadOnly)) {
            s.fault = QStringLiteral("no tiny chat model");
            return;
        }
        const QByteArray weights = model.readAll();
        s.files.serve(QStringLiteral("model.gguf"), {weights});
        LLMHost::Options options =
            LLMHost::defaultOptions(QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Murlowe"));
        options.model = {s.files.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), weights.size(),
                         QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex()};
        options.isSupported = [] { return true; };
        options.isWanted = [] { return AppSettings::smartPostProcessingPreference(); };
        s.host = std::make_shared<LLMHost>(options, *s.downloader, s.modelState);
        s.cleanUp = std::make_shared<ObservedCleanUp>(s.host);
        s.correction = std::make_unique<DictationCorrection>(
            GlossaryStore::shared(), [] { return surroundings->cleanUp; }, Scheduler::main());

        AppSettings::shared().setSmartPostProcessing(true);
        s.host->prepare();
        UserDefaults::standard().setValue(QString::fromLatin1(AppDictation::kOnboardingFinishedKey), true);
    }

    void TearDown() override
    {
        if (HotkeyManager* hotkeys = SharedInstance<HotkeyManager>::find())
            hotkeys->stop();
        EngineExecutor::pool()->waitForDone();
        delete surroundings;
        surroundings = nullptr;
    }
};

// Once per run: the application's shared objects, made on first use, live as long as the process.
[[maybe_unused]] testing::Environment* const roadEnvironment =
    testing::AddGlobalTestEnvironment(new RoadEnvironment);

class DictationRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(surroundings->missing);
        MURLOWE_REQUIRE(m_keyboard.missing());
        ASSERT_TRUE(surroundings->fault.isEmpty()) << surroundings->fault.toStdString();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return surroundings->host->status() == LLMHost::Status::ready; }, kWaitMs))
            << "the clean-up model did not load";
        AppSettings::shared().setSpeechLanguage(SpeechLanguage::En);
        AppSettings::shared().setTrimTrailingPeriod(true);
        GlossaryStore::shared().replaceAll(
            {{QStringLiteral("local:halo"), QStringLiteral("Halo"), {QStringLiteral("hello")}},
             {QStringLiteral("local:mir"), QStringLiteral("Mir"), {QStringLiteral("мир")}}});
        signIn();
        m_window.resize(480, 40);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_window.setFocus();
        m_window.clear();
    }

    void TearDown() override
    {
        if (HotkeyManager* hotkeys = SharedInstance<HotkeyManager>::find())
            hotkeys->stop();
        m_dictation.reset();
        // Engine work still running may use an engine the case made.
        EngineExecutor::pool()->waitForDone();
    }

    void signIn()
    {
        AuthSession& session = *surroundings->session;
        if (session.isSignedIn())
            return;
        session.signIn(AuthProvider::Email, kEmail, kPassword);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session.isSignedIn() && !session.isAuthenticating(); }, kWaitMs));
    }

    // The application's dictation on the shared services; the engine and the clean-up limit as
    // the case needs them.
    static WhisperBridgeProtocol& activeBridge() { return surroundings->engines->bridge(); }

    AppDictation& dictation(std::function<WhisperBridgeProtocol&()> bridge = &activeBridge,
                            double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout)
    {
        m_dictation = std::make_unique<AppDictation>(AppDictation::Services{
            .settings = AppSettings::shared(),
            .defaults = UserDefaults::standard(),
            .hotkeys = HotkeyManager::shared(),
            .indicator = OverlayController::shared(),
            .toasts = ToastCenter::shared(),
            .history = DictationStore::shared(),
            .correction = *surroundings->correction,
            .clipboard = *m_clipboard,
            .keys = *m_keys,
            .bridge = std::move(bridge),
            .isSignedIn = [] { return surroundings->session->isSignedIn(); },
            .cleanUpTimeoutSeconds = cleanUpTimeoutSeconds,
        });
        m_dictation->configureGlobalHotkey();
        return *m_dictation;
    }

    // Holds Alt+Super while `speech` is said into the microphone, then lets go.
    void holdHotkeyAndSay(const QByteArray& speech)
    {
        m_keyboard.press("Alt_L");
        m_keyboard.press("Super_L");
        EXPECT_TRUE(QTest::qWaitFor(recordingStreamOpen, kWaitMs)) << "no recording stream opened";
        m_microphone.speak(speech);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_microphone.isPlaying(); }, kWaitMs));
        m_keyboard.release("Super_L");
        m_keyboard.release("Alt_L");
    }

    bool settles()
    {
        return QTest::qWaitFor(
            [&] { return m_dictation->coordinator().state() == DictationCoordinator::State::idle; }, kWaitMs);
    }

    static QByteArray speech(const QString& text, const QString& voice = QStringLiteral("en"))
    {
        QByteArray pcm = TestSpeech::pcm16(text, voice);
        EXPECT_GT(pcm.size(), 16000) << "espeak-ng and sox made no speech";
        return pcm;
    }

    // The history file as written, newest first.
    static QStringList historyTexts()
    {
        QFile file(DictationStore::shared().filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
            texts.append(entry[QLatin1String("text")].toString());
        return texts;
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    static qsizetype reports(const QString& code)
    {
        qsizetype count = 0;
        for (const RecordedRequest& request : surroundings->service.requests("POST", "/api/v1/reports"))
            count +=
                QJsonDocument::fromJson(request.body)[QLatin1String("message")].toString().contains(code);
        return count;
    }

    XTestKeyboard m_keyboard;
    VirtualMicrophone m_microphone;
    QLineEdit m_window;
    const std::unique_ptr<Clipboard> m_clipboard = Clipboard::createSystem();
    const std::unique_ptr<KeyInjector> m_keys = KeyInjector::createX11();
    QTemporaryDir m_caseFolder;
    std::unique_ptr<WhisperBridgeProtocol> m_caseEngine; // outlives the dictation that uses it
    std::unique_ptr<AppDictation> m_dictation;
};

struct Spoken {
    const char* name;
    SpeechLanguage language;
    const char* phrase;
    const char* voice;
    // The tiny models always hear " Hello world." and "Привет мир"; the glossary rewrites one word.
    const char* corrected;
};

class SpokenLanguage : public DictationRoadTest, public testing::WithParamInterface<Spoken> {};

TEST_P(SpokenLanguage, SpeechIsRecognisedCorrectedCleanedUpAndPasted)
{
    const Spoken& spoken = GetParam();
    dictation();
    AppSettings::shared().setSpeechLanguage(spoken.language);
    const QStringList historyBefore = historyTexts();
    const qsizetype cleanUpsBefore = surroundings->cleanUp->inputs().size();

    holdHotkeyAndSay(speech(QString::fromUtf8(spoken.phrase), QString::fromLatin1(spoken.voice)));
    ASSERT_TRUE(settles());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.text().isEmpty(); }, kWaitMs)) << "nothing was pasted";

    // The clean-up saw the corrected transcript; the tiny model's answer breaks the output guards,
    // so the host hands the transcript back unchanged.
    const QStringList inputs = surroundings->cleanUp->inputs().mid(cleanUpsBefore);
    ASSERT_EQ(inputs, QStringList{QString::fromUtf8(spoken.corrected)});
    QFuture<QString> answer = surroundings->cleanUp->answers().constLast();
    ASSERT_TRUE(answer.isFinished() && answer.resultCount() == 1);
    EXPECT_EQ(answer.result(), QString::fromUtf8(spoken.corrected));

    // One sentence: its closing period is trimmed before delivery.
    QString delivered = QString::fromUtf8(spoken.corrected);
    if (delivered.endsWith(QLatin1Char('.')))
        delivered.chop(1);
    EXPECT_EQ(m_window.text(), delivered);
    EXPECT_EQ(clipboardText(), delivered);
    const QStringList history = historyTexts();
    ASSERT_EQ(history.size(), historyBefore.size() + 1);
    EXPECT_EQ(history.first(), delivered);
    EXPECT_EQ(OverlayController::shared().state(), DictationState::Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Road, SpokenLanguage,
    testing::Values(Spoken{"English", SpeechLanguage::En, "hello world, this is a dictation", "en",
                           "Halo world."},
                    Spoken{"Russian", SpeechLanguage::Ru, "привет мир, это диктовка", "ru", "Привет Mir"}),
    [](const testing::TestParamInfo<Spoken>& param) { return std::string(param.param.name); });

TEST_F(DictationRoadTest, SignedOutTheIndicatorFlashesAndNothingIsDelivered)
{
    dictation();
    surroundings->session->signOut();
    ASSERT_FALSE(surroundings->session->isSignedIn());
    const QStringList historyBefore = historyTexts();
    const QString clipboardBefore = clipboardText();

    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return OverlayController::shared().state() == DictationState::NotSignedIn; }, kWaitMs));
    m_microphone.speak(speech(QStringLiteral("nobody is signed in")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_microphone.isPlaying(); }, kWaitMs));
    EXPECT_FALSE(recordingStreamOpen());
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");

    EXPECT_EQ(m_dictation->coordinator().state(), DictationCoordinator::State::idle);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return OverlayController::shared().state() == DictationState::Idle; }, kWaitMs))
        << "the flash did not end";
    EXPECT_EQ(historyTexts(), historyBefore);
    EXPECT_EQ(clipboardText(), clipboardBefore);
    EXPECT_TRUE(m_window.text().isEmpty());
}

TEST_F(DictationRoadTest, CleanUpPastItsLimitDeliversTheCorrectedTranscriptAtTheLimit)
{
    // The tiny model answers in a few hundred milliseconds; a limit far below that must win.
    constexpr double kLimitSeconds = 0.02;
    dictation(&activeBridge, kLimitSeconds);
    const qsizetype cleanUpsBefore = surroundings->cleanUp->inputs().size();

    holdHotkeyAndSay(speech(QStringLiteral("hello world, this is a dictation")));
    ASSERT_TRUE(settles());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.text().isEmpty(); }, kWaitMs)) << "nothing was pasted";

    ASSERT_EQ(surroundings->cleanUp->inputs().size(), cleanUpsBefore + 1);
    EXPECT_TRUE(surroundings->cleanUp->answers().constLast().isCanceled())
        << "the late generation was not stopped";
    EXPECT_EQ(m_window.text(), QStringLiteral("Halo world"));
    EXPECT_EQ(historyTexts().value(0), QStringLiteral("Halo world"));
}

TEST_F(DictationRoadTest, AnEngineThatCannotLoadEndsInAnErrorNoticeAndAReport)
{
    const ModelLocations locations(m_caseFolder.path());
    ASSERT_TRUE(
        TinyWhisperModel::writeDamaged(locations.whisperCppFile(), TinyWhisperModel::Damage::Truncated));
    m_caseEngine = std::make_unique<WhisperCppBridge>(locations, std::make_unique<AudioCapture>());
    dictation([this]() -> WhisperBridgeProtocol& { return *m_caseEngine; });
    const QStringList historyBefore = historyTexts();
    const QString clipboardBefore = clipboardText();

    holdHotkeyAndSay(speech(QStringLiteral("hello world, this is a dictation")));
    ASSERT_TRUE(settles());

    const std::optional<Toast> notice = ToastCenter::shared().current();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->kind, Toast::Kind::Error);
    EXPECT_TRUE(QTest::qWaitFor([] { return reports(QStringLiteral("transcribe_failed")) == 1; }, kWaitMs));
    EXPECT_EQ(historyTexts(), historyBefore);
    EXPECT_EQ(clipboardText(), clipboardBefore);
    EXPECT_TRUE(m_window.text().isEmpty());
    EXPECT_EQ(OverlayController::shared().state(), DictationState::Idle);
}

// Run alone, with no sound server to reach: the desktop has no microphone at all.
TEST_F(DictationRoadTest, NoMicrophoneShowsBlockedUntilReleaseAndDeliversNothing)
{
    if (!qEnvironmentVariableIsSet("MURLOWE_TEST_NO_SOUND_SERVER"))
        GTEST_SKIP() << "runs as DictationRoadWithoutMicrophoneTest, with no sound server";
    dictation();
    const QStringList historyBefore = historyTexts();

    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_dictation->coordinator().state() == DictationCoordinator::State::micBlocked; },
        kWaitMs));
    EXPECT_EQ(OverlayController::shared().state(), DictationState::MicBlocked);
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");

    EXPECT_TRUE(settles());
    EXPECT_EQ(OverlayController::shared().state(), DictationState::Idle);
    EXPECT_TRUE(QTest::qWaitFor([] { return reports(QStringLiteral("mic_denied")) == 1; }, kWaitMs));
    EXPECT_EQ(historyTexts(), historyBefore);
    EXPECT_TRUE(m_window.text().isEmpty());
}

} // namespace
