// Our own time on the road of one dictation: from the hotkey's release to the synthetic paste,
// less the engine's stop-and-recognise, the clean-up and the fixed 80 ms pause before the paste.
// Everything else on that road is the program's own, built by the same composition root as
// `murlowe`'s: the coordinator, glossary correction, the clean-up's time limit, the history file,
// the clipboard, the notice and the indicator. Needs an X display; run by hand inside
// tools/test-env: tools/test-env build/bench/app/DictationRoadBenchmark
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/AppServices.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/PostProcessor.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/MadeUpGlossary.h"
#include "tests/support/TinyChatModel.h"
#include "tests/support/TinyWhisperModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// When each step of the last dictation ended, stamped where it happens.
struct Stamps {
    std::function<void()> onPaste;
    Clock::time_point engineCalled;
    Clock::time_point engineDone;
    Clock::time_point cleanUpCalled;
    Clock::time_point cleanUpDone;
    Clock::time_point noticeShown;
    Clock::time_point pasted;
    bool hasPasted = false;
};

Stamps stamps;

// The real engine; its stop-and-recognise is timed so it can be taken out.
class TimedEngine final : public WhisperBridgeProtocol {
public:
    explicit TimedEngine(WhisperBridgeProtocol& real) : m_real(real) {}
    QFuture<void> warmUp() override { return m_real.warmUp(); }
    QFuture<void> startRecording() override
    {
        m_started = m_real.startRecording();
        return m_started;
    }
    QFuture<QString> stopAndTranscribe() override
    {
        stamps.engineCalled = Clock::now();
        return m_real.stopAndTranscribe().then([](const QString& text) {
            stamps.engineDone = Clock::now();
            return text;
        });
    }
    void shutdown() override { m_real.shutdown(); }
    QFuture<void> started() const { return m_started; }

private:
    WhisperBridgeProtocol& m_real;
    QFuture<void> m_started;
};

class TimedCleanUp final : public PostProcessor {
public:
    explicit TimedCleanUp(LLMHost& host) : m_real(std::make_shared<LocalLLMPostProcessor>(host)) {}
    QFuture<QString> process(const QString& text, const QList<GlossaryEntry>& glossary) override
    {
        stamps.cleanUpCalled = Clock::now();
        return m_real->process(text, glossary).then([](const QString& answer) {
            stamps.cleanUpDone = Clock::now();
            return answer;
        });
    }
    bool leavesDevice() const override { return false; }

private:
    std::shared_ptr<PostProcessor> m_real;
};

// The real X11 paste, stamped when the coordinator sends it.
class TimedKeys final : public KeyInjector {
public:
    explicit TimedKeys(OwnKeyEvents& ownKeys) : m_real(KeyInjector::createX11(ownKeys)) {}
    bool isAvailable() override { return m_real->isAvailable(); }
    PermissionReading reading() override { return m_real->reading(); }
    void requestAccess(std::function<void(bool)> answered) override
    {
        m_real->requestAccess(std::move(answered));
    }
    PasteChord focusedWindowPasteChord() override { return m_real->focusedWindowPasteChord(); }
    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord chord, std::function<void(bool)> answered,
                      std::function<bool()> mayGo) override
    {
        stamps.pasted = Clock::now();
        stamps.hasPasted = true;
        const bool sent = m_real->pastePressed(chord, std::move(answered), std::move(mayGo));
        if (stamps.onPaste)
            stamps.onPaste();
        return sent;
    }

private:
    std::unique_ptr<KeyInjector> m_real;
};

// The program as `murlowe` builds it, from a configuration that hands in the timed engine, clean-up
// and paste and serves the clean-up model on loopback.
struct Road {
    QTemporaryDir home;
    std::unique_ptr<FakeAudioProcessor> processorOwner = std::make_unique<FakeAudioProcessor>();
    FakeAudioProcessor* microphone = processorOwner.get();
    std::unique_ptr<WhisperCppBridge> whisper;
    std::unique_ptr<TimedEngine> engine;
    LoopbackFileServer files;
    std::unique_ptr<AppServices> program; // after the engine it records with
    QString problem;

    ~Road()
    {
        // Engine work still running may use the engine above.
        EngineExecutor::pool()->waitForDone();
    }
};

// Two seconds of a voiced tone: the engine's voice check passes and the scripted model speaks.
std::vector<float> dictationSamples()
{
    std::vector<float> samples(16000 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / 16000.0));
    return samples;
}

std::unique_ptr<Road> makeRoad(int glossarySize)
{
    auto road = std::make_unique<Road>();
    const ModelLocations locations(road->home.filePath(u"data"_qs));
    if (!TinyWhisperModel::install(locations.whisperCppFile())) {
        road->problem = u"the tiny whisper model could not be installed"_qs;
        return road;
    }
    road->whisper = std::make_unique<WhisperCppBridge>(locations, std::move(road->processorOwner));
    road->engine = std::make_unique<TimedEngine>(*road->whisper);
    road->whisper->warmUp().waitForFinished();

    QFile model(TinyChatModel::path());
    model.open(QIODevice::ReadOnly);
    const QByteArray weights = model.readAll();
    road->files.serve(u"model.gguf"_qs, {weights});
    AppConfiguration configuration;
    configuration.cleanUpModel =
        ModelSource{road->files.baseUrl().resolved(QUrl(u"model.gguf"_qs)), weights.size(),
                    QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex()};
    configuration.bridge = [engine = road->engine.get()]() -> WhisperBridgeProtocol& { return *engine; };
    configuration.cleanUp = [](LLMHost& host) { return std::make_shared<TimedCleanUp>(host); };
    configuration.keys = [](OwnKeyEvents& ownKeys) { return std::make_unique<TimedKeys>(ownKeys); };
    road->program = std::make_unique<AppServices>(std::move(configuration));

    AppSettings& settings = road->program->settings();
    settings.setSmartPostProcessing(true);
    settings.setPlaySound(false);
    LLMHost& host = road->program->llmHost();
    host.prepare();
    if (!QTest::qWaitFor([&] { return host.status() == LLMHost::Status::ready; }, 30'000)) {
        road->problem = u"the tiny chat model did not load"_qs;
        return road;
    }

    QList<GlossaryEntry> entries = MadeUpGlossary::entries(glossarySize);
    entries.append({u"local:halo"_qs, u"Halo"_qs, {u"hello"_qs}});
    road->program->glossaryStore().replaceAll(entries);
    // A history of a few weeks' use, rewritten on every dictation as in the application.
    DictationStore& history = road->program->history();
    history.clearAll();
    for (int i = 0; i < 300; ++i)
        history.record(u"An earlier dictation of a dozen words or so, number %1."_qs.arg(i), 4.0);
    return road;
}

void ReleaseToPaste(benchmark::State& state)
{
    const std::unique_ptr<Road> road = makeRoad(static_cast<int>(state.range(0)));
    if (!road->problem.isEmpty()) {
        state.SkipWithError(road->problem.toUtf8().constData());
        return;
    }
    DictationCoordinator& coordinator = road->program->dictation().coordinator();
    DictationStore& history = road->program->history();
    const std::vector<float> samples = dictationSamples();
    const double pasteDelay = DictationCoordinator::kPasteDelaySeconds;
    QObject::connect(&road->program->toasts(), &ToastCenter::currentChanged,
                     [] { stamps.noticeShown = Clock::now(); });
    // Where our own time goes: up to the engine's stop (indicator, state), from the engine's text to
    // the clean-up (glossary correction and two hops), from the clean-up's answer to the notice
    // (clipboard, notice) and how late the paste timer fires.
    struct Segment {
        const char* name;
        std::function<double(Clock::time_point released)> seconds;
        double total = 0;
    };
    std::vector<Segment> segments{
        {"to_engine_ms",
         [](Clock::time_point released) { return Seconds(stamps.engineCalled - released).count(); }},
        {"correction_ms",
         [](Clock::time_point) { return Seconds(stamps.cleanUpCalled - stamps.engineDone).count(); }},
        {"delivery_ms",
         [](Clock::time_point) { return Seconds(stamps.noticeShown - stamps.cleanUpDone).count(); }},
        {"paste_timer_lag_ms",
         [pasteDelay](Clock::time_point) {
             return Seconds(stamps.pasted - stamps.noticeShown).count() - pasteDelay;
         }},
        {"engine_ms",
         [](Clock::time_point) { return Seconds(stamps.engineDone - stamps.engineCalled).count(); }},
        {"cleanup_ms",
         [](Clock::time_point) { return Seconds(stamps.cleanUpDone - stamps.cleanUpCalled).count(); }},
    };

    for (auto _ : state) {
        coordinator.startRecording(true);
        if (!QTest::qWaitFor([&] { return road->engine->started().isFinished(); }, 10'000)) {
            state.SkipWithError("the capture did not start");
            return;
        }
        road->microphone->captured = samples;
        // A real event loop: a polling wait would add its own sleeps to every hop to the main thread.
        QEventLoop loop;
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        stamps = {};
        stamps.onPaste = [&loop] { loop.quit(); };
        const Clock::time_point released = Clock::now();
        coordinator.stopAndTranscribe();
        loop.exec();
        if (!stamps.hasPasted) {
            state.SkipWithError("no paste came");
            return;
        }
        const double engine = Seconds(stamps.engineDone - stamps.engineCalled).count();
        const double cleanUp = Seconds(stamps.cleanUpDone - stamps.cleanUpCalled).count();
        const double total = Seconds(stamps.pasted - released).count();
        state.SetIterationTime(total - engine - cleanUp - pasteDelay);
        for (Segment& segment : segments)
            segment.total += segment.seconds(released);
        history.remove(history.entries().first());
    }
    const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    for (const Segment& segment : segments)
        state.counters[segment.name] = 1000 * segment.total / runs;
    state.counters["glossary_terms"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(ReleaseToPaste)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
