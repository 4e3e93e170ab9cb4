// From the push-to-talk hotkey's press, sent through XTest, to the capture running on the virtual
// microphone and to its first sample. Everything on that road is real: the X11 listener, the
// application's dictation and coordinator, the whisper.cpp engine's start on its pool and the Qt
// Multimedia capture on the sound server of tools/test-env. Two ways of knowing the microphone:
// "reads_at_press" opens a stream on the main thread at every press to test it (as the program
// once did); "known" asks the state the captures and background readings keep. Run by hand:
//   tools/test-env build/bench/app/HotkeyToCaptureBenchmark
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/dictation_views/OverlayWindow.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/SessionEvents.h"
#include "Murlowe/shell/DictationCorrection.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/support/XTestKeyboard.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// When each step of the last start happened, stamped where it happens.
struct Stamps {
    std::atomic<Clock::time_point> recordingShown{};
    std::atomic<Clock::time_point> captureCalled{};
    std::atomic<Clock::time_point> captureRunning{};
    std::atomic<Clock::time_point> firstSample{};
};

Stamps stamps;

// The real capture, stamped when the engine asks for it and when it runs.
class StampedCapture final : public AudioProcessor {
public:
    void startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken) override
    {
        stamps.captureCalled = Clock::now();
        m_real.startCapture(deviceId, startToken);
        stamps.captureRunning = Clock::now();
    }
    void stopRecording() override { m_real.stopRecording(); }
    void purge(std::size_t keepLast) override { m_real.purge(keepLast); }
    std::vector<float> samples() const override { return m_real.samples(); }
    std::uint64_t stopGeneration() const override { return m_real.stopGeneration(); }
    bool waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay) override
    {
        return m_real.waitUnlessStopped(startToken, delay);
    }

private:
    AudioCapture m_real;
};

// A microphone that is always on, as a real one is: 20 ms of a quiet tone at a time, at the pace of
// the clock, for as long as it lives.
class OpenMicrophone {
public:
    OpenMicrophone()
        : m_writer([this] {
              // Never blocking: while nobody records, the sound server stops reading the pipe, and a
              // real microphone's sound is then simply lost.
              const int pipe = ::open(TestEnvironment::microphonePipe().toLocal8Bit().constData(),
                                      O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (pipe < 0)
                  return;
              QByteArray chunk(640, '\0');
              for (qsizetype i = 0; i + 1 < chunk.size(); i += 2)
                  chunk[i + 1] = (i % 32 < 16) ? char(0x04) : char(0xFC);
              auto due = Clock::now();
              while (!m_stop) {
                  std::this_thread::sleep_until(due);
                  due += std::chrono::milliseconds(20);
                  [[maybe_unused]] const ssize_t written =
                      ::write(pipe, chunk.constData(), size_t(chunk.size()));
              }
              ::close(pipe);
          })
    {
    }
    ~OpenMicrophone()
    {
        m_stop = true;
        m_writer.join();
    }
    OpenMicrophone(const OpenMicrophone&) = delete;
    OpenMicrophone& operator=(const OpenMicrophone&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

enum class Knowing { readsAtPress, known };

struct Road {
    QTemporaryDir home;
    std::unique_ptr<MicrophoneAccess> microphone;
    StampedCapture* capture = nullptr;
    std::unique_ptr<WhisperCppBridge> engine;
    std::unique_ptr<GlossaryStore> glossary;
    std::unique_ptr<DictationStore> history;
    std::unique_ptr<DictationCorrection> correction;
    std::unique_ptr<ToastCenter> toasts;
    std::unique_ptr<AppSettings> settings;
    OwnKeyEvents ownKeys;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<OverlayController> indicator;
    std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    // The paste is not on this road, and its Control+V would let go of the next press's hotkey.
    FakeKeyInjector keys;
    SoundPlayer sounds;
    QString problem;
};

std::unique_ptr<Road> makeRoad(Knowing knowing)
{
    auto road = std::make_unique<Road>();
    road->microphone = std::make_unique<MicrophoneAccess>(MicrophoneAccess::Services{
        .read =
            [] { return MicrophoneAccess::readChosenMicrophone(AppSettings::inputDeviceUIDPreference()); },
        .scheduler = Scheduler::main(),
    });
    const ModelLocations locations(road->home.filePath(u"data"_qs));
    if (!TinyWhisperModel::install(locations.whisperCppFile())) {
        road->problem = u"the tiny whisper model could not be installed"_qs;
        return road;
    }
    auto capture = std::make_unique<StampedCapture>();
    road->capture = capture.get();
    WhisperCppBridge::Options options;
    if (knowing == Knowing::known)
        options.capture = EngineCapture::reportingTo(*road->microphone);
    road->engine = std::make_unique<WhisperCppBridge>(locations, std::move(capture), options);
    road->engine->warmUp().waitForFinished();
    road->glossary = std::make_unique<GlossaryStore>(road->home.filePath(u"glossary.json"_qs));
    road->history = std::make_unique<DictationStore>(road->home.filePath(u"history.json"_qs));
    road->correction = std::make_unique<DictationCorrection>(
        *road->glossary, [] { return std::shared_ptr<PostProcessor>(); }, Scheduler::main());
    road->toasts = std::make_unique<ToastCenter>(Scheduler::main());
    road->settings = std::make_unique<AppSettings>(
        AppSettings::Services{Autostart::system(), UserDefaults::standard(), LocalizationCenter::shared()});
    road->settings->setEnabled(true);
    road->settings->setPlaySound(false);
    road->settings->setSmartPostProcessing(false);
    road->hotkeys =
        std::make_unique<HotkeyManager>(HotkeySource::createX11(road->ownKeys), Scheduler::main());
    road->indicator = std::make_unique<OverlayController>(OverlayController::Dependencies{
        .scheduler = Scheduler::main(),
        .makePanel = [](OverlayController& owner) { return std::make_unique<OverlayWindow>(owner); },
        .screens = &ScreenLayout::current,
        .sessionEvents = SessionEvents::createSystem(),
        .logPath = OverlayController::defaultLogPath(),
    });
    UserDefaults::standard().setValue(QString::fromLatin1(AppDictation::kOnboardingFinishedKey), true);
    return road;
}

void PressToCapture(benchmark::State& state)
{
    XTestKeyboard keyboard;
    QString missing = keyboard.missing();
    if (missing.isEmpty())
        missing = VirtualMicrophone::missing();
    if (!missing.isEmpty()) {
        state.SkipWithError(missing.toUtf8().constData());
        return;
    }
    const auto knowing = static_cast<Knowing>(state.range(0));
    const std::unique_ptr<Road> road = makeRoad(knowing);
    if (!road->problem.isEmpty()) {
        state.SkipWithError(road->problem.toUtf8().constData());
        return;
    }
    AppDictation dictation(AppDictation::Services{
        .settings = *road->settings,
        .defaults = UserDefaults::standard(),
        .hotkeys = *road->hotkeys,
        .indicator = *road->indicator,
        .toasts = *road->toasts,
        .history = *road->history,
        .correction = *road->correction,
        .clipboard = *road->clipboard,
        .keys = road->keys,
        .sounds = road->sounds,
        .bridge = [&road]() -> WhisperBridgeProtocol& { return *road->engine; },
        .isSignedIn = [] { return true; },
        .microphonePermission =
            [&road, knowing] {
                return knowing == Knowing::known ? road->microphone->state() : Permissions::microphone();
            },
    });
    dictation.configureGlobalHotkey();
    if (knowing == Knowing::known) {
        road->microphone->refresh();
        if (!QTest::qWaitFor([&] { return road->microphone->state() == PermissionState::granted; }, 10'000)) {
            state.SkipWithError("the microphone was not read as granted");
            return;
        }
    }
    DictationCoordinator& coordinator = dictation.coordinator();
    QObject::connect(&coordinator, &DictationCoordinator::stateChanged, [](DictationCoordinator::State now) {
        if (now == DictationCoordinator::State::recording)
            stamps.recordingShown = Clock::now();
    });
    const OpenMicrophone microphone;

    double toRecording = 0;
    double toEngine = 0;
    double audioOpen = 0;
    double toFirstSample = 0;
    for (auto _ : state) {
        for (auto* stamp :
             {&stamps.recordingShown, &stamps.captureCalled, &stamps.captureRunning, &stamps.firstSample})
            *stamp = Clock::time_point();
        QEventLoop loop;
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        // The first sample is looked for off the main thread, so the wait adds no hop of its own; the
        // samples of the last dictation stay until this start empties them, just before it opens.
        std::atomic<bool> watching{true};
        std::thread watcher([&] {
            while (watching &&
                   (stamps.captureCalled.load() == Clock::time_point() || road->capture->samples().empty()))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (!watching)
                return;
            stamps.firstSample = Clock::now();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        keyboard.press("Alt_L");
        const Clock::time_point pressed = Clock::now();
        keyboard.press("Super_L");
        loop.exec();
        watching = false;
        watcher.join();
        keyboard.release("Super_L");
        keyboard.release("Alt_L");
        const bool settled =
            QTest::qWaitFor([&] { return coordinator.state() == DictationCoordinator::State::idle; }, 10'000);
        if (stamps.firstSample.load() == Clock::time_point() || !settled) {
            state.SkipWithError("the capture did not start, or the dictation did not end");
            return;
        }
        const auto since = [pressed](Clock::time_point when) { return Milliseconds(when - pressed).count(); };
        state.SetIterationTime(since(stamps.captureRunning) / 1000.0);
        toRecording += since(stamps.recordingShown);
        toEngine += since(stamps.captureCalled);
        audioOpen += Milliseconds(stamps.captureRunning.load() - stamps.captureCalled.load()).count();
        toFirstSample += since(stamps.firstSample);
    }
    EngineExecutor::pool()->waitForDone();
    const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["press_to_recording_ms"] = toRecording / runs;
    state.counters["press_to_capture_call_ms"] = toEngine / runs;
    state.counters["capture_open_ms"] = audioOpen / runs;
    state.counters["press_to_first_sample_ms"] = toFirstSample / runs;
}

} // namespace

BENCHMARK(PressToCapture)
    ->ArgName("known")
    ->Arg(int(Knowing::readsAtPress))
    ->Arg(int(Knowing::known))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
