#include "Murlowe/engines/SpeechEngines.h"

#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/dictation/AudioProcessor.h"
#include "Murlowe/engines/EngineChoice.h"
#include "Murlowe/engines/EngineExecutor.h"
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
    : m_whisperCoreML(std::make_shared<WhisperCoreMLBridge>(
          downloader, makeCapture(), withCapture<WhisperCoreMLBridge::Options>(capture))),
      m_whisperCpp(std::make_shared<WhisperCppBridge>(std::move(locations), makeCapture(),
                                                      withCapture<WhisperCppBridge::Options>(capture))),
      m_gigaAM(std::make_shared<SherpaGigaAMBridge>(downloader, makeCapture(),
                                                    withCapture<SherpaGigaAMBridge::Options>(capture)))
{
}

SpeechEngines::~SpeechEngines()
{
    *m_closing = true;
    m_whisperCoreML->shutdown();
    m_whisperCpp->shutdown();
    m_gigaAM->shutdown();
    // The pool is the engines' own; a load under way cannot be cut short and ends first.
    EngineExecutor::pool()->waitForDone();
}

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
    std::shared_ptr<WhisperBridgeProtocol> processorEngine = m_whisperCoreML;
    if (chip == Chip::Intel)
        processorEngine = m_whisperCpp;
    return EngineChoice::warmUp(chip, whisperCppInstalled, russianInstalled, std::move(processorEngine),
                                m_gigaAM, [closing = m_closing] { return closing->load(); });
}
