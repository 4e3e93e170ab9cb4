/*
 * Runs whisper.cpp on tiny generated models to check loading, transcription, language detection
 * and the refusal of bad files. The tests load through one helper that keeps the GPU off and
 * yields an owning pointer, null when the library rejects the file. Those that go on to run the
 * model feed it the same one-second tone. The plain model is only checked for the shape of its
 * output, the scripted one for its exact text.
 */
#include "tests/support/TinyWhisperModel.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>
#include <whisper.h>

namespace {

struct ContextDeleter {
    void operator()(whisper_context* context) const { whisper_free(context); }
};
using Context = std::unique_ptr<whisper_context, ContextDeleter>;

// The converted path is a temporary that lives until the end of the return statement, long enough
// for the library to read the file. Callers must test the result, as null is the only sign of
// failure.
Context load(const QString& path)
{
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    return Context(whisper_init_from_file_with_params(path.toLocal8Bit().constData(), params));
}

// One second of a 440 Hz tone at the 16 kHz the engine expects.
std::vector<float> toneSecond()
{
    std::vector<float> samples(WHISPER_SAMPLE_RATE);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / WHISPER_SAMPLE_RATE));
    return samples;
}

// Keeps a run short whatever the model produces: at most 8 tokens per segment, and a temperature
// step of 0, which turns off the repeated decoding at higher temperatures. Only the pointer to the
// language is kept, so the string must outlive the parameters.
whisper_full_params cappedGreedy(const char* language)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    params.language = language;
    params.no_timestamps = true;
    params.max_tokens = 8;
    params.temperature_inc = 0.0f;
    params.print_progress = false;
    params.print_timestamps = false;
    return params;
}

TEST(SmokeWhisper, TinyModelLoadsAndTranscribes)
{
    const QString path = TinyWhisperModel::path();
    ASSERT_FALSE(path.isEmpty()) << "the tiny model could not be written";
    const Context context = load(path);
    ASSERT_TRUE(context) << "whisper.cpp refused the tiny model";
    EXPECT_EQ(whisper_is_multilingual(context.get()), 1);
    EXPECT_EQ(whisper_n_vocab(context.get()), TinyWhisperModel::kVocabularySize);
    EXPECT_GE(whisper_lang_id("ru"), 0);

    const std::vector<float> audio = toneSecond();
    // Both languages run on one context, so the second pass also shows that a context can be used
    // again and reports the new language.
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        const whisper_full_params params = cappedGreedy(language);
        ASSERT_EQ(whisper_full(context.get(), params, audio.data(), int(audio.size())), 0);
        EXPECT_EQ(whisper_full_lang_id(context.get()), whisper_lang_id(language));
        const int segments = whisper_full_n_segments(context.get());
        ASSERT_GE(segments, 1);
        for (int i = 0; i < segments; ++i) {
            EXPECT_NE(whisper_full_get_segment_text(context.get(), i), nullptr);
            EXPECT_GT(whisper_full_n_tokens(context.get(), i), 0);
        }
    }
}

TEST(SmokeWhisper, LanguageDetectionPicksAKnownLanguage)
{
    const Context context = load(TinyWhisperModel::path());
    ASSERT_TRUE(context);
    const std::vector<float> audio = toneSecond();
    // Detection reads the mel spectrogram held in the context, so this has to run first.
    ASSERT_EQ(whisper_pcm_to_mel(context.get(), audio.data(), int(audio.size()), 2), 0);
    // Starts at 0 ms with 2 threads and asks for no probabilities. A negative result is an error,
    // otherwise it is a language id counted from 0, hence the strict upper bound below.
    const int language = whisper_lang_auto_detect(context.get(), 0, 2, nullptr);
    ASSERT_GE(language, 0);
    EXPECT_LT(language, TinyWhisperModel::kLanguageCount);
    EXPECT_NE(whisper_lang_str(language), nullptr);
}

// The scripted model must finish under the default parameters (fallback on) and say its text.
TEST(SmokeWhisper, ScriptedModelSpeaksAndEndsUnderDefaultParameters)
{
    const Context context = load(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted));
    ASSERT_TRUE(context);
    const std::vector<float> audio = toneSecond();
    for (const bool timestamps : {true, false}) {
        SCOPED_TRACE(timestamps ? "timestamps" : "no timestamps");
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = 2;
        params.print_progress = false;
        // With "auto" the library detects the language itself, so the check for "en" below tests
        // the model's scripted answer and not a setting.
        params.language = "auto";
        params.no_timestamps = !timestamps;
        // The prompt is context for the decoder and must not show up in the segment text, which is
        // compared in full.
        params.initial_prompt = "Привет, Murlowe.";
        ASSERT_EQ(whisper_full(context.get(), params, audio.data(), int(audio.size())), 0);
        EXPECT_STREQ(whisper_lang_str(whisper_full_lang_id(context.get())), "en");
        ASSERT_EQ(whisper_full_n_segments(context.get()), 1);
        EXPECT_STREQ(whisper_full_get_segment_text(context.get(), 0), TinyWhisperModel::kScriptedText);
    }
}

class SmokeWhisperDamaged : public testing::TestWithParam<TinyWhisperModel::Damage> {};

TEST_P(SmokeWhisperDamaged, LoadFailsCleanly)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("damaged.bin"));
    // Writing the file is asserted separately, so that a failed write cannot pass for a refused
    // model.
    ASSERT_TRUE(TinyWhisperModel::writeDamaged(path, GetParam()));
    EXPECT_FALSE(load(path));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmokeWhisperDamaged,
                         testing::Values(TinyWhisperModel::Damage::BadMagic,
                                         TinyWhisperModel::Damage::Truncated));

TEST(SmokeWhisper, MissingFileFailsCleanly)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // The directory is new and empty, so the path is sure not to exist.
    EXPECT_FALSE(load(directory.filePath(QStringLiteral("absent.bin"))));
}

} // namespace
