#pragma once

#include "Murlowe/base/WhisperLanguage.h"

#include <QFuture>
#include <QString>

class SherpaGigaAMBridge;
class WhisperBridgeProtocol;
class WhisperCoreMLBridge;
class WhisperCppBridge;

// The shared engines, each made on first use and kept for the rest of the run.
namespace Whisper {

WhisperCoreMLBridge& whisperCoreML();
WhisperCppBridge& whisperCpp();
SherpaGigaAMBridge& gigaAM();

// The engine for the next call, chosen anew on every access from the language, the installed
// Russian model and the processor.
WhisperBridgeProtocol& bridge();
QString activeEngineName();

// The launch warm-up; never fails.
QFuture<void> warmUpActive();

} // namespace Whisper
