/*
 * Owns the program's speech engines and picks among them. Each choice is worked out afresh from
 * the language setting, the installed Russian model and the processor, so nothing here has to be
 * told when a setting changes. An engine comes into being when its accessor is first called, which
 * normally means when it is first chosen or warmed up.
 */
#include "Murlowe/engines/Whisper.h"

#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/engines/EngineChoice.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/SherpaGigaAMBridge.h"
#include "Murlowe/engines/WhisperCoreMLBridge.h"
#include "Murlowe/engines/WhisperCppBridge.h"

namespace Whisper {
namespace {

EngineChoice::Engine currentChoice()
{
    const SpeechLanguage spoken = language();
    // The Russian model is looked at only when it could matter.
    const bool russianInstalled = spoken == SpeechLanguage::Ru && SherpaGigaAMBridge::isInstalled();
    return EngineChoice::choose(spoken, russianInstalled, ChipDetector::detect());
}

} // namespace

// Function-local statics: made once, also when first asked for from two threads at once.
WhisperCoreMLBridge& whisperCoreML()
{
    static WhisperCoreMLBridge engine(ModelDownloader::shared(), std::make_unique<AudioCapture>());
    return engine;
}

WhisperCppBridge& whisperCpp()
{
    static WhisperCppBridge engine(ModelLocations::current(), std::make_unique<AudioCapture>());
    return engine;
}

SherpaGigaAMBridge& gigaAM()
{
    static SherpaGigaAMBridge engine(ModelDownloader::shared(), std::make_unique<AudioCapture>());
    return engine;
}

WhisperBridgeProtocol& bridge()
{
    switch (currentChoice()) {
    case EngineChoice::Engine::russian:
        return gigaAM();
    case EngineChoice::Engine::whisperCpp:
        return whisperCpp();
    case EngineChoice::Engine::multilingual:
        break;
    }
    return whisperCoreML();
}

QString activeEngineName()
{
    // The name comes from a choice of its own, so it matches an earlier bridge() call only while
    // the settings and installed models stay the same.
    return EngineChoice::reportName(currentChoice());
}

QFuture<void> warmUpActive()
{
    const Chip chip = ChipDetector::detect();
    // The chip is tested first, so on other processors the file is not looked at and the flag is
    // false.
    const bool whisperCppInstalled = chip == Chip::Intel && WhisperCppBridge::isInstalled();
    const bool russianInstalled = SherpaGigaAMBridge::isInstalled();
    // Only the selected branch runs, so the other processor's engine is not built here. The cast
    // gives both branches the common base type.
    WhisperBridgeProtocol& processorEngine =
        chip == Chip::Intel ? static_cast<WhisperBridgeProtocol&>(whisperCpp()) : whisperCoreML();
    return EngineChoice::warmUp(chip, whisperCppInstalled, russianInstalled, processorEngine, gigaAM());
}

} // namespace Whisper
