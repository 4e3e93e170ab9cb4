// Our dictation path on the whisper.cpp engine (capture stop, silent-tail trim, decode, closing-
// phrase filter) against a bare whisper_full on the same samples, model and parameters: the
// difference is our own overhead. Run by hand: build/bench/engines/EnginePathBenchmark
#include "Murlowe/engines/TranscriptFilters.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/TinyWhisperModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <whisper.h>

namespace {

constexpr int kThreads = 2;
constexpr int kMaxTokens = 4;

// 3 s of a voiced tone and 0.5 s of quiet: short enough a tail that the trim keeps every sample,
// so both sides decode the same audio.
std::vector<float> dictationSamples()
{
    std::vector<float> samples(16000 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / 16000.0));
    samples.insert(samples.end(), 8000, 0.0f);
    return samples;
}

void BareWhisperFull(benchmark::State& state)
{
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params(
        QFile::encodeName(TinyWhisperModel::path()).constData(), contextParams);
    if (!context) {
        state.SkipWithError("the tiny model does not load");
        return;
    }
    const std::vector<float> samples = dictationSamples();
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = kThreads;
    params.language = "ru";
    params.no_timestamps = true;
    params.max_tokens = kMaxTokens;
    params.temperature_inc = 0.0f;
    params.print_progress = false;
    params.print_timestamps = false;
    for (auto _ : state) {
        whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
        benchmark::DoNotOptimize(whisper_full_n_segments(context));
    }
    whisper_free(context);
}

void EnginePath(benchmark::State& state)
{
    QTemporaryDir data;
    const ModelLocations locations(data.path());
    if (!QFile::copy(TinyWhisperModel::path(), locations.whisperCppFile())) {
        state.SkipWithError("the tiny model could not be copied");
        return;
    }
    auto processor = std::make_unique<FakeAudioProcessor>();
    FakeAudioProcessor* fake = processor.get();
    WhisperCppBridge::Options options;
    options.limits = {.maxTokens = kMaxTokens, .temperatureFallback = false, .threads = kThreads};
    // The fixed 150 ms wait for the last buffers is left out; it is not work.
    options.capture.settleDelay = std::chrono::milliseconds(0);
    WhisperCppBridge engine(locations, std::move(processor), options);
    engine.warmUp().waitForFinished();
    const std::vector<float> samples = dictationSamples();
    for (auto _ : state) {
        engine.startRecording().waitForFinished();
        fake->captured = samples;
        benchmark::DoNotOptimize(engine.stopAndTranscribe().result());
    }
}

void FiltersAlone(benchmark::State& state)
{
    std::vector<float> samples = dictationSamples();
    samples.insert(samples.end(), 16000 * 7, 0.0f); // 10 s with a long silent tail
    const QString text = QStringLiteral("Привет. Продолжение следует... Спасибо за просмотр.");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TranscriptFilters::trimSilentTail(samples));
        benchmark::DoNotOptimize(TranscriptFilters::stripTailHallucinations(text));
    }
}

} // namespace

BENCHMARK(BareWhisperFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EnginePath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FiltersAlone)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
