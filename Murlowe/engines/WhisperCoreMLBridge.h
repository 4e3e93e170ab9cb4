#pragma once

#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/CapturingEngine.h"
#include "Murlowe/engines/WhisperRunner.h"

#include <QString>
#include <memory>

class ModelDownloader;

// No processor chooses this engine on Linux (nothing accelerates full large-v3 here), so the root
// builds none.
//
// The multilingual large model in the "Multilingual" folder, through whisper.cpp. Installs a
// missing model inside its own load; the load runs once, shared by every caller, and its model
// stays for the rest of the run.
class WhisperCoreMLBridge final : public CapturingEngine {
public:
    static inline const QString modelName = QStringLiteral("large-v3");

    struct Options {
        WhisperRunner::DecodeLimits limits;
        EngineCapture::Services capture;
    };

    // Installs a missing model through `downloader`, which must outlive the engine.
    WhisperCoreMLBridge(ModelDownloader& downloader, std::unique_ptr<AudioProcessor> processor);
    WhisperCoreMLBridge(ModelDownloader& downloader, std::unique_ptr<AudioProcessor> processor,
                        Options options);
    ~WhisperCoreMLBridge() override;

private:
    class Core;
};
