#pragma once

#include "Murlowe/base/SettingsEnums.h"

// The recognition language that the engine choice, the engines' decoding and the problem reports
// read. The settings model writes it on the main thread; readers on any thread see a whole value.
// Before the settings model first writes it, it is Russian.
namespace Whisper {

SpeechLanguage language();
void setLanguage(SpeechLanguage language);

} // namespace Whisper
