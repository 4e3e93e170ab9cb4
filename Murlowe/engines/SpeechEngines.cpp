#include "Murlowe/engines/SpeechEngines.h"

#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/dictation/AudioProcessor.h"
#include "Murlowe/engines/EngineChoice.h"
#include "Murlowe/engines/SherpaGigaAMBridge.h"
#include "Murlowe/engines/WhisperCoreMLBridge.h"
#include "Murlowe/engines/WhisperCppBridge.h"

namespace {

EngineChoice::Engine currentChoice()
{
    const SpeechLanguage spoken = Whisper::language();
    // The Russian model is looked at only when it could matter.
    const bool russianInstalled = spoken == SpeechLanguage::Ru && SherpaGigaAMBridge::isInstalled();
    return EngineChoice::choose(spoken, russianInstalled, ChipDetector::detect());
}

template <typename Options> Options withCapture(const EngineCapture::Services& capture)
{
    Options options;
    options.capture = capture;
    return options;
}

} // namespace

SpeechEngines::SpeechEngines(ModelDownloader& downloader, ModelLocations locations,
                             const MakeCapture& makeCapture, const EngineCapture::Services& capture)
    : m_whisperCoreML(std::make_unique<WhisperCoreMLBridge>(
          downloader, makeCapture(), withCapture<WhisperCoreMLBridge::Options>(capture))),
      m_whisperCpp(std::make_unique<WhisperCppBridge>(std::move(locations), makeCapture(),
                                                      withCapture<WhisperCppBridge::Options>(capture))),
      m_gigaAM(std::make_unique<SherpaGigaAMBridge>(downloader, makeCapture(),
                                                    withCapture<SherpaGigaAMBridge::Options>(capture)))
{
}

SpeechEngines::~SpeechEngines() = default;

WhisperBridgeProtocol& SpeechEngines::bridge()
{
    switch (currentChoice()) {
    case EngineChoice::Engine::russian:
        return *m_gigaAM;
    case EngineChoice::Engine::whisperCpp:
        return *m_whisperCpp;
    case EngineChoice::Engine::multilingual:
        break;
    }
    return *m_whisperCoreML;
}

QString SpeechEngines::activeEngineName()
{
    return EngineChoice::reportName(currentChoice());
}

QFuture<void> SpeechEngines::warmUpActive()
{
    const Chip chip = ChipDetector::detect();
    const bool whisperCppInstalled = chip == Chip::Intel && WhisperCppBridge::isInstalled();
    const bool russianInstalled = SherpaGigaAMBridge::isInstalled();
    WhisperBridgeProtocol& processorEngine =
        chip == Chip::Intel ? static_cast<WhisperBridgeProtocol&>(*m_whisperCpp) : *m_whisperCoreML;
    return EngineChoice::warmUp(chip, whisperCppInstalled, russianInstalled, processorEngine, *m_gigaAM);
}
