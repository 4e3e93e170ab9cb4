#pragma once

#include "Murlowe/base/SettingsEnums.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

class WhisperBridgeProtocol;

// Which engine recognises the next dictation, and the launch warm-up, as functions of their inputs.
// Every processor takes the whisper.cpp road: nothing here accelerates the full-size model that
// the multilingual engine loads, so it is slower and several times heavier on any of them.
namespace EngineChoice {

enum class Engine { russian, whisperCpp };

// Russian with its model installed goes to the Russian engine; otherwise whisper.cpp, whether or
// not its file is there.
Engine choose(SpeechLanguage language, bool russianInstalled);

// The engine's name in reports.
QString reportName(Engine engine);

// Warms whisper.cpp when its file is installed, then the Russian engine when its model is
// installed, whatever the language. Failures are dropped; the future never fails. The warm-up
// holds both engines until it ends; `stopped`, asked before each engine, ends it there.
QFuture<void> warmUp(bool whisperCppInstalled, bool russianInstalled,
                     std::shared_ptr<WhisperBridgeProtocol> whisperCpp,
                     std::shared_ptr<WhisperBridgeProtocol> russian, std::function<bool()> stopped = {});

} // namespace EngineChoice
