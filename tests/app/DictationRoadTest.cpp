#include "Murlowe/account/AuthSession.h"
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/AppServices.h"
#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/PostProcessor.h"
#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/onboarding/OnboardingFlow.h"
#include "Murlowe/onboarding/PermissionsView.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/screens/HomeView.h"
#include "Murlowe/shell/AppSection.h"
#include "tests/support/FakeService.h"
#include "tests/support/HistoryFile.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TerminalWindow.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr int kWaitMs = 30'000;
const QString kEmail = QStringLiteral("road@murlowe.test");
const QString kPassword = QStringLiteral("road-password");

// The transcripts the clean-up was given and its answers, over the whole run.
// The program's own paste, counting how often its accessibility is read: each tick of a screen that
// follows the permissions reads it once.
class CountedKeyInjector final : public KeyInjector {
public:
    CountedKeyInjector(OwnKeyEvents& ownKeys, std::shared_ptr<std::atomic<int>> readings)
        : m_keys(KeyInjector::createForSession(SecretStore::system(), ownKeys, KeyRepeatHold::none())),
          m_readings(std::move(readings))
    {
    }
    bool isAvailable() override { return m_keys->isAvailable(); }
    PermissionReading reading() override
    {
        ++*m_readings;
        return m_keys->reading();
    }
    void requestAccess(std::function<void(bool granted)> answered) override
    {
        m_keys->requestAccess(std::move(answered));
    }
    PasteChord focusedWindowPasteChord() override { return m_keys->focusedWindowPasteChord(); }
    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord chord, std::function<void(bool)> answered,
                      std::function<bool()> mayGo) override
    {
        return m_keys->pastePressed(chord, std::move(answered), std::move(mayGo));
    }

private:
    std::unique_ptr<KeyInjector> m_keys;
    std::shared_ptr<std::atomic<int>> m_readings;
};

class CleanUpRecord {
public:
    void add(const QString& text, const QFuture<QString>& answer)
    {
        const std::lock_guard lock(m_mutex);
        m_inputs.append(text);
        m_answers.append(answer);
    }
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
    mutable std::mutex m_mutex;
    QStringList m_inputs;
    QList<QFuture<QString>> m_answers;
};

// The real clean-up on the program's model, made per transcript as the program makes it, keeping
// what it was given and what it answered.
class ObservedCleanUp final : public PostProcessor {
public:
    ObservedCleanUp(LLMHost& host, std::shared_ptr<CleanUpRecord> record)
        : m_real(std::make_shared<LocalLLMPostProcessor>(host)), m_record(std::move(record))
    {
    }

    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) override
    {
        QFuture<QString> answer = m_real->process(text, glossary);
        m_record->add(text, answer);
        return answer;
    }
    bool leavesDevice() const override { return false; }

private:
    std::shared_ptr<PostProcessor> m_real;
    std::shared_ptr<CleanUpRecord> m_record;
};

// What stays up for the whole run: a private home, the account service on loopback with the
// account and its glossary, the installed tiny models and the clean-up model served on loopback.
struct Surroundings {
    QTemporaryDir home;
    FakeService service;
    LoopbackFileServer files;
    ModelSource cleanUpModel;
    const std::shared_ptr<CleanUpRecord> cleanUp = std::make_shared<CleanUpRecord>();
    QString missing; // what this machine lacks to drive the road: the cases skip
    QString fault;   // what went wrong preparing it: the cases fail
};

Surroundings* surroundings = nullptr;

// Whether the sound server has a recording stream open.
// The account's glossary on the service: the same terms the cases put on this computer, so the
// glossary a sign-in brings down changes no correction.
QJsonArray accountGlossary()
{
    auto entry = [](const char* id, const char* term, const char* variant) {
        return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                           {QStringLiteral("term"), QString::fromUtf8(term)},
                           {QStringLiteral("variants"), QJsonArray{QString::fromUtf8(variant)}}};
    };
    return {entry("server-halo", "Halo", "hello"), entry("server-mir", "Mir", "мир")};
}

// What the sound server announces while this lives, as `pactl subscribe` prints it.
class SoundServerEvents {
public:
    SoundServerEvents()
    {
        m_pactl.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
        // Any client of its own shows that the subscription is in place.
        m_ready = m_pactl.waitForStarted(5000) &&
                  QTest::qWaitFor(
                      [&] {
                          QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")});
                          return text().contains(QLatin1String("on client #"));
                      },
                      5000);
    }
    ~SoundServerEvents()
    {
        m_pactl.kill();
        m_pactl.waitForFinished(5000);
    }
    SoundServerEvents(const SoundServerEvents&) = delete;
    SoundServerEvents& operator=(const SoundServerEvents&) = delete;

    bool isReady() const { return m_ready; }
    // Recording streams opened so far.
    qsizetype recordingStreamsOpened() { return text().count(QLatin1String("'new' on source-output")); }
    // Waits until the server has told of everything that happened before the call: the events come
    // in order, and a client of our own is the last of them.
    bool catchUp()
    {
        const qsizetype clients = text().count(QLatin1String("'new' on client"));
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")});
        return QTest::qWaitFor([&] { return text().count(QLatin1String("'new' on client")) > clients; },
                               5000);
    }

private:
    const QString& text()
    {
        m_text += QString::fromUtf8(m_pactl.readAllStandardOutput());
        return m_text;
    }

    QProcess m_pactl;
    QString m_text;
    bool m_ready = false;
};

class RoadEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        surroundings = new Surroundings;
        Surroundings& s = *surroundings;
        // The program reads its folders from these, so this private home is the only one it sees.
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
        s.service.setGlossary(kEmail, accountGlossary());

        const ModelLocations locations = ModelLocations::current();
        if (!TinyWhisperModel::install(locations.whisperCppFile()))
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
        s.cleanUpModel = {s.files.baseUrl().resolved(QUrl(QStringLiteral("model.gguf"))), weights.size(),
                          QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex()};
        UserDefaults::standard().setValue(QString::fromLatin1(AppDictation::kOnboardingFinishedKey), true);
    }

    void TearDown() override
    {
        EngineExecutor::pool()->waitForDone();
        delete surroundings;
        surroundings = nullptr;
    }
};

[[maybe_unused]] testing::Environment* const roadEnvironment =
    testing::AddGlobalTestEnvironment(new RoadEnvironment);

class DictationRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(surroundings->missing);
        MURLOWE_REQUIRE(m_keyboard.missing());
        ASSERT_TRUE(surroundings->fault.isEmpty()) << surroundings->fault.toStdString();
        startProgram();
        if (HasFatalFailure())
            return;
        m_window.resize(480, 40);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_window.setFocus();
        m_window.clear();
    }

    void TearDown() override { stopProgram(); }

    // Builds the program's composition root as `murlowe` does, from a configuration that points the
    // clean-up model at loopback and keeps its answers, then readies it for a dictation: the model
    // loaded, English with the closing period trimmed, the glossary, and the account signed in.
    void startProgram(std::function<WhisperBridgeProtocol&()> bridge = {},
                      double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout)
    {
        stopProgram();
        AppConfiguration configuration;
        configuration.cleanUpModel = surroundings->cleanUpModel;
        configuration.bridge = std::move(bridge);
        configuration.cleanUpTimeoutSeconds = cleanUpTimeoutSeconds;
        configuration.keys = [readings = m_accessibilityReadings](OwnKeyEvents& ownKeys) {
            return std::make_unique<CountedKeyInjector>(ownKeys, readings);
        };
        configuration.cleanUp = [record = surroundings->cleanUp](LLMHost& host) {
            return std::make_shared<ObservedCleanUp>(host, record);
        };
        m_program = std::make_unique<AppServices>(std::move(configuration));
        m_dictation = &m_program->dictation();

        m_program->settings().setSmartPostProcessing(true);
        LLMHost& host = m_program->llmHost();
        host.prepare();
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.status() == LLMHost::Status::ready; }, kWaitMs))
            << "the clean-up model did not load";
        m_program->settings().setSpeechLanguage(SpeechLanguage::En);
        m_program->settings().setTrimTrailingPeriod(true);
        m_program->glossaryStore().replaceAll(
            {{QStringLiteral("local:halo"), QStringLiteral("Halo"), {QStringLiteral("hello")}},
             {QStringLiteral("local:mir"), QStringLiteral("Mir"), {QStringLiteral("мир")}}});
        signIn();
    }

    void stopProgram()
    {
        if (!m_program)
            return;
        m_program->hotkeys().stop();
        m_dictation = nullptr;
        // Engine work still running may use an engine the program or the case made.
        EngineExecutor::pool()->waitForDone();
        m_program.reset();
    }

    void signIn()
    {
        AuthSession& session = m_program->session();
        if (session.isSignedIn())
            return;
        session.signIn(AuthProvider::Email, kEmail, kPassword);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session.isSignedIn() && !session.isAuthenticating(); }, kWaitMs));
    }

    // The program's dictation with its hotkeys armed; a case that needs its own engine or clean-up
    // limit starts the program again with them, as a start with that configuration would.
    AppDictation& dictation(std::function<WhisperBridgeProtocol&()> bridge = {},
                            double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout)
    {
        if (bridge || cleanUpTimeoutSeconds != FeatureFlags::postProcessingTimeout)
            startProgram(std::move(bridge), cleanUpTimeoutSeconds);
        m_dictation->configureGlobalHotkey();
        return *m_dictation;
    }

    // Holds Alt+Super while `speech` is said into the microphone, then lets go.
    void holdHotkeyAndSay(const QByteArray& speech)
    {
        m_keyboard.press("Alt_L");
        m_keyboard.press("Super_L");
        EXPECT_TRUE(QTest::qWaitFor(&VirtualMicrophone::isRecorded, kWaitMs)) << "no recording stream opened";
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
    QStringList historyTexts() const { return HistoryFile::texts(m_program->history().filePath()); }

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
    QTemporaryDir m_caseFolder;
    std::unique_ptr<WhisperBridgeProtocol> m_caseEngine; // outlives the program that uses it
    std::shared_ptr<std::atomic<int>> m_accessibilityReadings = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<AppServices> m_program;
    AppDictation* m_dictation = nullptr;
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
    m_program->settings().setSpeechLanguage(spoken.language);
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
    EXPECT_EQ(m_program->indicator().state(), DictationState::Idle);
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
    m_program->session().signOut();
    ASSERT_FALSE(m_program->session().isSignedIn());
    const QStringList historyBefore = historyTexts();
    const QString clipboardBefore = clipboardText();

    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return m_program->indicator().state() == DictationState::NotSignedIn; }, kWaitMs));
    m_microphone.speak(speech(QStringLiteral("nobody is signed in")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_microphone.isPlaying(); }, kWaitMs));
    EXPECT_FALSE(VirtualMicrophone::isRecorded());
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");

    EXPECT_EQ(m_dictation->coordinator().state(), DictationCoordinator::State::idle);
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return m_program->indicator().state() == DictationState::Idle; }, kWaitMs))
        << "the flash did not end";
    EXPECT_EQ(historyTexts(), historyBefore);
    EXPECT_EQ(clipboardText(), clipboardBefore);
    EXPECT_TRUE(m_window.text().isEmpty());
}

TEST_F(DictationRoadTest, CleanUpPastItsLimitDeliversTheCorrectedTranscriptAtTheLimit)
{
    // The tiny model answers in a few hundred milliseconds; a limit far below that must win.
    constexpr double kLimitSeconds = 0.02;
    dictation({}, kLimitSeconds);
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

    const std::optional<Toast> notice = m_program->toasts().current();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->kind, Toast::Kind::Error);
    EXPECT_TRUE(QTest::qWaitFor([] { return reports(QStringLiteral("transcribe_failed")) == 1; }, kWaitMs));
    EXPECT_EQ(historyTexts(), historyBefore);
    EXPECT_EQ(clipboardText(), clipboardBefore);
    EXPECT_TRUE(m_window.text().isEmpty());
    EXPECT_EQ(m_program->indicator().state(), DictationState::Idle);
}

// The grant is known ahead of the press, so the press opens no stream to test it: the capture's,
// on its own thread, is the only one.
TEST_F(DictationRoadTest, APressOpensOneRecordingStreamTheCapturesOwn)
{
    dictation();
    MicrophoneAccess& microphone = m_program->microphone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return microphone.state() == PermissionState::granted; }, kWaitMs))
        << "the program did not read the microphone ahead";
    SoundServerEvents events;
    ASSERT_TRUE(events.isReady()) << "pactl subscribe did not answer";

    holdHotkeyAndSay(speech(QStringLiteral("hello world")));
    ASSERT_TRUE(settles());
    EXPECT_FALSE(VirtualMicrophone::isRecorded());
    EXPECT_EQ(events.recordingStreamsOpened(), 1);
    EXPECT_EQ(microphone.state(), PermissionState::granted);
}

// The home screen follows the permissions every second while it is shown; the microphone's part
// is what dictation already knows, so looking at the screen opens no stream.
TEST_F(DictationRoadTest, TheHomeScreenShownOpensNoRecordingStreams)
{
    dictation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_program->microphone().state() == PermissionState::granted; },
                                kWaitMs));
    SoundServerEvents events;
    ASSERT_TRUE(events.isReady()) << "pactl subscribe did not answer";
    UserDefaults::standard().setValue(AppSections::kSelectedSectionKey,
                                      AppSections::rawValue(AppSection::home));
    const int readingsBefore = *m_accessibilityReadings;
    m_program->windows().open(QStringLiteral("main"));
    QWidget* window = m_program->windows().window(QStringLiteral("main"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(window->findChild<HomeView*>());

    // The screen reads the permissions as it is shown and then every second: three of its readings.
    EXPECT_TRUE(QTest::qWaitFor([&] { return *m_accessibilityReadings >= readingsBefore + 3; }, kWaitMs));
    ASSERT_TRUE(events.catchUp());
    EXPECT_EQ(events.recordingStreamsOpened(), 0);
    window->close();
}

// The first run's permissions step reads the grants every second as well; its microphone too is
// what dictation knows, so showing the step opens no stream.
TEST_F(DictationRoadTest, ThePermissionsStepShownOpensNoRecordingStreams)
{
    dictation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_program->microphone().state() == PermissionState::granted; },
                                kWaitMs));
    SoundServerEvents events;
    ASSERT_TRUE(events.isReady()) << "pactl subscribe did not answer";
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(OnboardingFlow::kFinishedKey, false);
    defaults.setValue(OnboardingFlow::kStepKey, OnboardingSteps::rawValue(OnboardingStep::permissions));
    const auto finished = qScopeGuard([&] {
        defaults.setValue(OnboardingFlow::kStepKey, OnboardingSteps::rawValue(OnboardingStep::welcome));
        defaults.setValue(OnboardingFlow::kFinishedKey, true);
    });
    m_program->windows().open(QStringLiteral("main"));
    QWidget* window = m_program->windows().window(QStringLiteral("main"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* step = window->findChild<PermissionsView*>();
    ASSERT_TRUE(step);
    EXPECT_TRUE(QTest::qWaitFor([&] { return step->monitor().mic() == PermissionState::granted; }, kWaitMs));

    // What each tick of the step does, three times over.
    for (int tick = 0; tick < 3; ++tick)
        step->monitor().refresh();
    ASSERT_TRUE(events.catchUp());
    EXPECT_EQ(events.recordingStreamsOpened(), 0);
    EXPECT_EQ(step->monitor().mic(), PermissionState::granted);
    window->close();
}

// A terminal pastes on Control+Shift+V, which holds the toggle's Control+Shift: in the smart mode the
// program's own paste must not start the next recording, by either hotkey.
TEST_F(DictationRoadTest, PastesIntoATerminalStartNoRecordingOfTheirOwn)
{
    dictation();
    AppSettings& settings = m_program->settings();
    settings.setMode(RecordingMode::Smart);
    const auto classic = qScopeGuard([&settings] { settings.setMode(RecordingMode::Classic); });
    const QString received = m_caseFolder.filePath(QStringLiteral("received"));
    const QString ready = m_caseFolder.filePath(QStringLiteral("ready"));
    const QString script = m_caseFolder.filePath(QStringLiteral("read.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("stty -icanon -echo min 1\n: > '%1'\nexec cat > '%2'\n")
                       .arg(ready, received)
                       .toUtf8());
    }
    TerminalWindow terminal(
        QStringLiteral("lxterminal"),
        {QStringLiteral("--no-remote"), QStringLiteral("-e"), QStringLiteral("sh '%1'").arg(script)},
        QStringLiteral("Lxterminal"));
    MURLOWE_REQUIRE(terminal.missing());
    ASSERT_TRUE(terminal.open(kWaitMs)) << "lxterminal did not open or take the focus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, kWaitMs)) << "the shell did not start";
    const auto arrived = [&] {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Keys heard by the program come in the order the X server took them: once a key pressed after the
    // paste is heard, so is the paste, and whatever it set off is queued behind.
    int superReleases = 0;
    QObject::connect(&m_program->hotkeys().source(), &HotkeySource::keyChanged, &m_window,
                     [&](quint32, HotkeySource::KeyRole role, bool pressed) {
                         superReleases += role == HotkeySource::KeyRole::super && !pressed;
                     });
    const auto tapToggle = [&] {
        m_keyboard.press("Control_L");
        m_keyboard.press("Shift_L");
        m_keyboard.release("Shift_L");
        m_keyboard.release("Control_L");
    };
    const QByteArray words = speech(QStringLiteral("hello world"));

    QString expected;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round % 2 == 0 ? "dictation " + std::to_string(round) + " by push-to-talk"
                                    : "dictation " + std::to_string(round) + " by the toggle");
        ASSERT_EQ(m_dictation->coordinator().state(), DictationCoordinator::State::idle);
        if (round % 2 == 0) {
            holdHotkeyAndSay(words);
        } else {
            tapToggle();
            ASSERT_TRUE(QTest::qWaitFor(&VirtualMicrophone::isRecorded, kWaitMs))
                << "no recording stream opened";
            m_microphone.speak(words);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_microphone.isPlaying(); }, kWaitMs));
            tapToggle();
        }
        ASSERT_TRUE(settles());
        expected += QStringLiteral("Halo world");
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived() == expected; }, kWaitMs))
            << "the terminal received: " << arrived().toStdString();

        const int heard = superReleases;
        m_keyboard.press("Super_L");
        m_keyboard.release("Super_L");
        ASSERT_TRUE(QTest::qWaitFor([&] { return superReleases > heard; }, kWaitMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_dictation->coordinator().state(), DictationCoordinator::State::idle)
            << "a recording started by itself after the paste";
        EXPECT_TRUE(QTest::qWaitFor([] { return !VirtualMicrophone::isRecorded(); }, kWaitMs))
            << "a capture stream stayed open after the paste";
        if (HasFailure())
            return;
    }
    EXPECT_EQ(historyTexts().mid(0, 3), QStringList(3, QStringLiteral("Halo world")));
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
    EXPECT_EQ(m_program->indicator().state(), DictationState::MicBlocked);
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");

    EXPECT_TRUE(settles());
    EXPECT_EQ(m_program->indicator().state(), DictationState::Idle);
    EXPECT_TRUE(QTest::qWaitFor([] { return reports(QStringLiteral("mic_denied")) == 1; }, kWaitMs));

    // Known by now: the next press is blocked before anything starts.
    EXPECT_EQ(m_program->microphone().state(), PermissionState::denied);
    QList<DictationCoordinator::State> states;
    QObject::connect(&m_dictation->coordinator(), &DictationCoordinator::stateChanged, &m_window,
                     [&](DictationCoordinator::State state) { states.append(state); });
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_dictation->coordinator().state() == DictationCoordinator::State::micBlocked; },
        kWaitMs));
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");
    EXPECT_TRUE(settles());
    EXPECT_EQ(states, (QList<DictationCoordinator::State>{DictationCoordinator::State::micBlocked,
                                                          DictationCoordinator::State::idle}));
    EXPECT_EQ(historyTexts(), historyBefore);
    EXPECT_TRUE(m_window.text().isEmpty());
}

} // namespace
