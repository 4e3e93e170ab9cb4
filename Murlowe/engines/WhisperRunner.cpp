/*
 * Wraps the whisper.cpp calls for loading, decoding and freeing a model. It keeps no state of its
 * own: the caller owns the context returned by load(), passes it to each transcribe() and finally
 * gives it to release(). Decode settings are rebuilt for every call, so language and limits can
 * change between calls on one context.
 */
#include "Murlowe/engines/WhisperRunner.h"

#include <QFile>
#include <algorithm>
#include <sched.h>
#include <whisper.h>

namespace WhisperRunner {

int threadCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Stays at one when the affinity call fails. With 16 allowed CPUs the clamp below gives 8.
    int cpus = 1;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cpus = CPU_COUNT(&allowed);
    return std::clamp(cpus, 1, 8);
}

whisper_context* load(const QString& path)
{
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    // The encoded name is a temporary that lives until the end of this statement, long enough for
    // the call to read it.
    return whisper_init_from_file_with_params(QFile::encodeName(path).constData(), params);
}

void release(whisper_context* context)
{
    if (context)
        whisper_free(context);
}

whisper_full_params decodeParameters(SpeechLanguage language, const DecodeLimits& limits)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    // Zero and negative limits both fall back to threadCount().
    params.n_threads = limits.threads > 0 ? limits.threads : threadCount();
    params.translate = false;
    params.no_timestamps = true;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    switch (language) {
    case SpeechLanguage::Auto:
        params.language = nullptr; // detected, then transcribed in that language
        break;
    case SpeechLanguage::Ru:
        // params holds a bare pointer; a string literal outlives the returned struct, which a
        // local string would not.
        params.language = "ru";
        break;
    case SpeechLanguage::En:
        params.language = "en";
        break;
    }
    if (limits.maxTokens > 0)
        params.max_tokens = limits.maxTokens;
    // A zero increment turns off whisper.cpp's repeated decoding at higher temperatures.
    if (!limits.temperatureFallback)
        params.temperature_inc = 0.0f;
    return params;
}

Result transcribe(whisper_context* context, const std::vector<float>& samples, SpeechLanguage language,
                  const DecodeLimits& limits)
{
    const whisper_full_params params = decodeParameters(language, limits);
    Result result;
    result.status = whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
    // On failure the segments stay empty, so callers must check status before using them.
    if (result.status != 0)
        return result;
    const int segments = whisper_full_n_segments(context);
    for (int i = 0; i < segments; ++i) {
        // The text belongs to the context, so it is copied into a QString before another decode
        // can replace it.
        if (const char* text = whisper_full_get_segment_text(context, i))
            result.segments.append(QString::fromUtf8(text));
    }
    return result;
}

} // namespace WhisperRunner
