/*
 * Builds the two engines and picks between them. bridge() and activeEngineName() work the choice
 * out again from the spoken language and the installed model, while warmUpActive() hands over both
 * engines. A closing flag shared with the warm-up is raised first in the destructor, before the
 * engines are shut down and their pool is waited for.
 */
#include "Murlowe/engines/SpeechEngines.h"

#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/dictation/AudioProcessor.h"
#include "Murlowe/engines/EngineChoice.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/SherpaGigaAMBridge.h"
#include "Murlowe/engines/WhisperCppBridge.h"

namespace {

EngineChoice::Engine currentChoice()
{
    const SpeechLanguage spoken = Whisper::language();
    // The Russian model is looked at only when it could matter.
    const bool russianInstalled = spoken == SpeechLanguage::Ru && SherpaGigaAMBridge::isInstalled();
    return EngineChoice::choose(spoken, russianInstalled);
}

// Fits either engine, since both Options types have a `capture`; the other fields keep their
// defaults.
template <typename Options> Options withCapture(const EngineCapture::Services& capture)
{
    Options options;
    options.capture = capture;
    return options;
}

} // namespace

SpeechEngines::SpeechEngines(ModelDownloader& downloader, ModelLocations locations,
                             const MakeCapture& makeCapture, const EngineCapture::Services& capture)
    : m_whisperCpp(std::make_shared<WhisperCppBridge>(std::move(locations), makeCapture(),
                                                      withCapture<WhisperCppBridge::Options>(capture))),
      m_gigaAM(std::make_shared<SherpaGigaAMBridge>(downloader, makeCapture(),
                                                    withCapture<SherpaGigaAMBridge::Options>(capture)))
{
}

SpeechEngines::~SpeechEngines()
{
    *m_closing = true;
    m_whisperCpp->shutdown();
    m_gigaAM->shutdown();
    // The pool is the engines' own; a load under way cannot be cut short and ends first.
    EngineExecutor::pool()->waitForDone();
}

// The reference lives only as long as this object, and a caller that keeps it also keeps the old
// choice after the language changes.
WhisperBridgeProtocol& SpeechEngines::bridge()
{
    switch (currentChoice()) {
    case EngineChoice::Engine::russian:
        return *m_gigaAM;
    case EngineChoice::Engine::whisperCpp:
        break;
    }
    return *m_whisperCpp;
}

QString SpeechEngines::activeEngineName()
{
    return EngineChoice::reportName(currentChoice());
}

QFuture<void> SpeechEngines::warmUpActive()
{
    // The lambda holds its own share of the flag instead of `this`, so it can still be asked once
    // this object is gone.
    return EngineChoice::warmUp(WhisperCppBridge::isInstalled(), SherpaGigaAMBridge::isInstalled(),
                                m_whisperCpp, m_gigaAM, [closing = m_closing] { return closing->load(); });
}
