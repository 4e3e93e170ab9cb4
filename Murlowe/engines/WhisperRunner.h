#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QString>
#include <QStringList>
#include <vector>

struct whisper_context;
struct whisper_full_params;

// What our two whisper.cpp engines share: loading a model on the CPU and one greedy decode.
namespace WhisperRunner {

// Limits for generated test models, which never end a segment and fail every quality check.
struct DecodeLimits {
    int maxTokens = 0; // 0: the library default (no limit)
    bool temperatureFallback = true;
    int threads = 0; // 0: threadCount()
};

// The CPUs this process may run on, clamped to 1...8.
int threadCount();

// The loaded model, or null when whisper.cpp refuses the file.
whisper_context* load(const QString& path);
void release(whisper_context* context);

// The parameters of one greedy decode in the given language (auto: detected); callers include
// whisper.h to use them.
whisper_full_params decodeParameters(SpeechLanguage language, const DecodeLimits& limits);

// The segment texts of one decode in the given language (auto: detected), or the library's
// non-zero result code.
struct Result {
    int status = 0;
    QStringList segments;
};
Result transcribe(whisper_context* context, const std::vector<float>& samples, SpeechLanguage language,
                  const DecodeLimits& limits);

} // namespace WhisperRunner
