#pragma once

#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/CapturingEngine.h"
#include "Murlowe/engines/WhisperRunner.h"

#include <memory>

// The quantised multilingual model through whisper.cpp on the CPU. Never downloads: a missing
// model file fails with WhisperCppBridgeError::modelMissing(), which missingModel() names before a
// dictation starts.
class WhisperCppBridge final : public CapturingEngine {
public:
    struct Options {
        WhisperRunner::DecodeLimits limits;
        EngineCapture::Services capture;
    };

    WhisperCppBridge(ModelLocations locations, std::unique_ptr<AudioProcessor> processor);
    WhisperCppBridge(ModelLocations locations, std::unique_ptr<AudioProcessor> processor, Options options);
    ~WhisperCppBridge() override;

    std::optional<QString> missingModel() const override;

    static inline const QString modelFileName = ModelLocations::whisperCppFileName;
    static QString modelURL();
    // A file with the model's header lies at modelURL().
    static bool isInstalled();
    static int threadCount() { return WhisperRunner::threadCount(); }

private:
    class Core;
    const ModelLocations m_locations;
};
