// Recognition at real size: our whisper.cpp engine path against a bare whisper_full on the same
// samples, model (the large-v3-turbo shape, q5_0, random weights) and parameters, at the host's
// thread count and one fewer, on a quiet machine and with one core kept busy by another process.
// Needs the generated model: build/bench/realsize/MakeRealSizeModels speech. Run by hand:
//   build/bench/engines/RealSizeSpeechBenchmark --benchmark_repetitions=3
// (OMP_WAIT_POLICY=passive in the environment to compare the threads' wait policy).
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/engines/WhisperRunner.h"
#include "bench/realsize/BusyCore.h"
#include "bench/realsize/RealSizeModels.h"
#include "tests/support/FakeAudioProcessor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <whisper.h>

namespace {

// About what five seconds of dictation decode to.
constexpr int kMaxTokens = 24;
constexpr int kSampleRate = 16000;

// Five seconds of a voiced, noisy signal with no silent tail, so the trim keeps every sample and
// both sides decode the same audio.
const std::vector<float>& speechSamples()
{
    static const std::vector<float> samples = [] {
        std::vector<float> made(std::size_t(kSampleRate) * 5);
        std::mt19937 generator(7);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        for (std::size_t i = 0; i < made.size(); ++i) {
            const double t = double(i) / kSampleRate;
            made[i] = float(0.3 * std::sin(2.0 * std::numbers::pi * 180.0 * t) *
                            (0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 3.0 * t))) +
                      noise(generator);
        }
        return made;
    }();
    return samples;
}

bool modelPresent(benchmark::State& state)
{
    if (QFileInfo::exists(RealSizeModels::speechModelPath()))
        return true;
    state.SkipWithError("no real-size speech model: run build/bench/realsize/MakeRealSizeModels speech");
    return false;
}

// Threads in range(0); range(1) non-zero: another process keeps a core busy while it runs.
void BareWhisperFull(benchmark::State& state)
{
    if (!modelPresent(state))
        return;
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params(
        QFile::encodeName(RealSizeModels::speechModelPath()).constData(), contextParams);
    if (!context) {
        state.SkipWithError("the real-size model does not load");
        return;
    }
    // The very parameters our recognition path decodes with.
    const whisper_full_params params = WhisperRunner::decodeParameters(
        SpeechLanguage::Ru,
        {.maxTokens = kMaxTokens, .temperatureFallback = false, .threads = static_cast<int>(state.range(0))});
    const std::vector<float>& samples = speechSamples();
    whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
    std::optional<BusyCore> other;
    if (state.range(1) != 0)
        other.emplace();
    for (auto _ : state) {
        whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
        benchmark::DoNotOptimize(whisper_full_n_segments(context));
    }
    other.reset();
    whisper_free(context);
}

void OurRecognition(benchmark::State& state)
{
    if (!modelPresent(state))
        return;
    QTemporaryDir data;
    const ModelLocations locations(data.path());
    if (!QFile::link(RealSizeModels::speechModelPath(), locations.whisperCppFile())) {
        state.SkipWithError("the real-size model could not be linked into place");
        return;
    }
    Whisper::setLanguage(SpeechLanguage::Ru);
    auto processor = std::make_unique<FakeAudioProcessor>();
    FakeAudioProcessor* fake = processor.get();
    WhisperCppBridge::Options options;
    options.limits = {
        .maxTokens = kMaxTokens, .temperatureFallback = false, .threads = static_cast<int>(state.range(0))};
    // The fixed wait for the last buffers is left out; it is not work.
    options.capture.settleDelay = std::chrono::milliseconds(0);
    WhisperCppBridge engine(locations, std::move(processor), options);
    engine.warmUp().waitForFinished();
    const auto dictate = [&] {
        engine.startRecording().waitForFinished();
        fake->captured = speechSamples();
        return engine.stopAndTranscribe().result();
    };
    dictate();
    std::optional<BusyCore> other;
    if (state.range(1) != 0)
        other.emplace();
    for (auto _ : state)
        benchmark::DoNotOptimize(dictate());
}

void threadsAndLoad(benchmark::internal::Benchmark* benchmark)
{
    const int host = WhisperRunner::threadCount();
    for (const int busy : {0, 1}) {
        benchmark->Args({host, busy});
        if (host > 2)
            benchmark->Args({host - 1, busy});
    }
    benchmark->ArgNames({"threads", "busy"});
}

} // namespace

BENCHMARK(BareWhisperFull)->Apply(threadsAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurRecognition)->Apply(threadsAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
