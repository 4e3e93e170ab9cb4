/*
 * Picks the engine for a dictation, names it for reports, and warms the installed engines one
 * after the other in a single pool task.
 */
#include "Murlowe/engines/EngineChoice.h"

#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/EngineExecutor.h"

#include <QtConcurrent>

namespace EngineChoice {

Engine choose(SpeechLanguage language, bool russianInstalled)
{
    if (language == SpeechLanguage::Ru && russianInstalled)
        return Engine::russian;
    return Engine::whisperCpp;
}

QString reportName(Engine engine)
{
    switch (engine) {
    case Engine::russian:
        return QStringLiteral("gigaam");
    case Engine::whisperCpp:
        break;
    }
    return QStringLiteral("whispercpp");
}

QFuture<void> warmUp(bool whisperCppInstalled, bool russianInstalled,
                     std::shared_ptr<WhisperBridgeProtocol> whisperCpp,
                     std::shared_ptr<WhisperBridgeProtocol> russian, std::function<bool()> stopped)
{
    // The task copies its arguments. An engine is dereferenced only when its flag is set, so a
    // pointer may be null where its model is not installed.
    return QtConcurrent::run(EngineExecutor::pool(), [=] {
        auto quietly = [&](WhisperBridgeProtocol& engine) {
            if (stopped && stopped())
                return;
            try {
                // Waiting here keeps the second engine from starting until the first is done, and
                // rethrows the first's failure into the catch below.
                engine.warmUp().waitForFinished();
            } catch (...) {
                // A failed warm-up shows again, with its error, at the first dictation.
            }
        };
        if (whisperCppInstalled)
            quietly(*whisperCpp);
        if (russianInstalled)
            quietly(*russian);
    });
}

} // namespace EngineChoice
