#pragma once

#include "Murlowe/engines/EngineCapture.h"
#include "Murlowe/engines/ModelLocations.h"

#include <QFuture>
#include <QString>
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

    // `downloader` must outlive the engines; every engine's capture is given `capture`.
    SpeechEngines(ModelDownloader& downloader, ModelLocations locations, const MakeCapture& makeCapture,
                  const EngineCapture::Services& capture);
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
    std::unique_ptr<WhisperCppBridge> m_whisperCpp;
    std::unique_ptr<SherpaGigaAMBridge> m_gigaAM;
};
