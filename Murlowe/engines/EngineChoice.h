#pragma once

#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/SettingsEnums.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

class WhisperBridgeProtocol;

// Which engine recognises the next dictation, and the launch warm-up, as functions of their inputs.
namespace EngineChoice {

enum class Engine { russian, whisperCpp, multilingual };

// Russian with its model installed goes to the Russian engine; otherwise the processor's
// Whisper engine (whisper.cpp in the x86_64 role, whether or not its file is there).
Engine choose(SpeechLanguage language, bool russianInstalled, Chip chip);

// The engine's name in reports.
QString reportName(Engine engine);

// Warms the processor's Whisper engine (whisper.cpp only when its file is installed), then the
// Russian engine when its model is installed, whatever the language. Failures are dropped; the
// future never fails. The warm-up holds both engines until it ends; `stopped`, asked before each
// engine, ends it there.
// `processorEngine` is the Whisper engine that choose() gives this processor.
QFuture<void> warmUp(Chip chip, bool whisperCppInstalled, bool russianInstalled,
                     std::shared_ptr<WhisperBridgeProtocol> processorEngine,
                     std::shared_ptr<WhisperBridgeProtocol> russian, std::function<bool()> stopped = {});

} // namespace EngineChoice
