#pragma once

#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/CapturingEngine.h"

#include <functional>
#include <memory>

class ModelDownloader;

// Russian recognition with a NeMo transducer through sherpa-onnx's offline recogniser: the whole
// recording is decoded in one pass when the dictation stops.
class SherpaGigaAMBridge final : public CapturingEngine {
public:
    struct Options {
        EngineCapture::Services capture;
        // Runs inside each decode once the stream holds the samples; lets tests act mid-decode.
        std::function<void()> onDecoding;
    };

    // Installs a missing model through `downloader`, which must outlive the engine.
    SherpaGigaAMBridge(ModelDownloader& downloader, std::unique_ptr<AudioProcessor> processor);
    SherpaGigaAMBridge(ModelDownloader& downloader, std::unique_ptr<AudioProcessor> processor,
                       Options options);
    ~SherpaGigaAMBridge() override;

    static inline const QString modelDirName = ModelLocations::russianDirName;
    static inline const QString legacyModelDirName = ModelLocations::legacyRussianDirName;
    static bool isInstalled();

    // Drops Russian hesitation words, tidies spaces before punctuation, capitalises the start.
    static QString stripFillers(const QString& text);

private:
    // Its shutdown also lets go of the recogniser; a decode still using it keeps it until it ends.
    class Core;
};
