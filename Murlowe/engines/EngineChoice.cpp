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

QFuture<void> warmUp(bool whisperCppInstalled, bool russianInstalled, WhisperBridgeProtocol& whisperCpp,
                     WhisperBridgeProtocol& russian)
{
    auto quietly = [](QFuture<void> warmUp) {
        try {
            warmUp.waitForFinished();
        } catch (...) {
            // A failed warm-up shows again, with its error, at the first dictation.
        }
    };
    return QtConcurrent::run(EngineExecutor::pool(), [=, &whisperCpp, &russian] {
        if (whisperCppInstalled)
            quietly(whisperCpp.warmUp());
        if (russianInstalled)
            quietly(russian.warmUp());
    });
}

} // namespace EngineChoice
