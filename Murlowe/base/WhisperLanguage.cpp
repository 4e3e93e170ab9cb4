/*
 * Holds one process-wide recognition language in an atomic, so reads and writes need no lock.
 */
#include "Murlowe/base/WhisperLanguage.h"

#include <atomic>

namespace Whisper {
namespace {

std::atomic<SpeechLanguage>& storedLanguage()
{
    // Built on first use, whichever thread comes first.
    static std::atomic<SpeechLanguage> language{SpeechLanguage::Ru};
    return language;
}

} // namespace

SpeechLanguage language()
{
    return storedLanguage().load(std::memory_order_acquire);
}

void setLanguage(SpeechLanguage language)
{
    storedLanguage().store(language, std::memory_order_release);
}

} // namespace Whisper
