#pragma once

#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/EngineCapture.h"

#include <QFuture>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class ModelDownloader;
class SherpaGigaAMBridge;
class WhisperBridgeProtocol;
class WhisperCppBridge;

// The application's engines, whisper.cpp and the Russian one, each with a capture of its own, made
// once and kept for the whole run; and the choice between them.
class SpeechEngines {
public:
    using MakeCapture = std::function<std::unique_ptr<AudioProcessor>()>;

    // `downloader` and what `capture` reaches must outlive the engines; every engine's capture is
    // given `capture`.
    SpeechEngines(ModelDownloader& downloader, ModelLocations locations, const MakeCapture& makeCapture,
                  const EngineCapture::Services& capture);
    // Ends the captures and the launch warm-up at its next engine, then waits for the engines' work
    // under way: it reaches the downloader and the captures' services.
    ~SpeechEngines();
    SpeechEngines(const SpeechEngines&) = delete;
    SpeechEngines& operator=(const SpeechEngines&) = delete;

    WhisperCppBridge& whisperCpp() { return *m_whisperCpp; }
    SherpaGigaAMBridge& gigaAM() { return *m_gigaAM; }

    // The engine for the next call, chosen anew on every access from the language and the
    // installed Russian model.
    WhisperBridgeProtocol& bridge();
    static QString activeEngineName();

    // The launch warm-up; never fails.
    QFuture<void> warmUpActive();

private:
    std::shared_ptr<WhisperCppBridge> m_whisperCpp;
    std::shared_ptr<SherpaGigaAMBridge> m_gigaAM;
    const std::shared_ptr<std::atomic_bool> m_closing = std::make_shared<std::atomic_bool>(false);
};
