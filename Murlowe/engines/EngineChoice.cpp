#include "Murlowe/engines/EngineChoice.h"

#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/EngineExecutor.h"

#include <QtConcurrent>

namespace EngineChoice {

Engine choose(SpeechLanguage language, bool russianInstalled, Chip chip)
{
    if (language == SpeechLanguage::Ru && russianInstalled)
        return Engine::russian;
    if (chip == Chip::Intel)
        return Engine::whisperCpp;
    return Engine::multilingual;
}

QString reportName(Engine engine)
{
    switch (engine) {
    case Engine::russian:
        return QStringLiteral("gigaam");
    case Engine::whisperCpp:
        return QStringLiteral("whispercpp");
    case Engine::multilingual:
        break;
    }
    return QStringLiteral("multilingual");
}

QFuture<void> warmUp(Chip chip, bool whisperCppInstalled, bool russianInstalled,
                     std::shared_ptr<WhisperBridgeProtocol> processorEngine,
                     std::shared_ptr<WhisperBridgeProtocol> russian, std::function<bool()> stopped)
{
    const bool warmsProcessorEngine = chip != Chip::Intel || whisperCppInstalled;
    return QtConcurrent::run(EngineExecutor::pool(), [=] {
        auto quietly = [&](WhisperBridgeProtocol& engine) {
            if (stopped && stopped())
                return;
            try {
                engine.warmUp().waitForFinished();
            } catch (...) {
                // A failed warm-up shows again, with its error, at the first dictation.
            }
        };
        if (warmsProcessorEngine)
            quietly(*processorEngine);
        if (russianInstalled)
            quietly(*russian);
    });
}

} // namespace EngineChoice
