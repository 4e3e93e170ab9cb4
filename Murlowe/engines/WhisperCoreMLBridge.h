#pragma once

#include "Murlowe/engines/CapturingEngine.h"
#include "Murlowe/engines/ModelLocations.h"
#include "Murlowe/engines/WhisperRunner.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ModelDownloader;

// No processor chooses this engine on Linux (nothing accelerates full large-v3 here), so the root
// builds none; its silence and hallucination filters serve the whisper.cpp engine.
// The multilingual large model in the "Multilingual" folder, through whisper.cpp. Installs a
// missing model inside its own load; the load runs once, shared by every caller, and its model
// stays for the rest of the run.
class WhisperCoreMLBridge final : public CapturingEngine {
public:
    static constexpr int sampleRate = 16000;
    static constexpr float silenceEnergyFloor = 0.01f;
    static constexpr float voicedPeakRatio = 0.025f;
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

    struct VoiceAnalysis {
        std::vector<float> windowRMS;
        int windowSize = 0;
        float peak = 0.0f;
        float voiceThreshold = 0.0f;
        std::optional<int> lastVoicedWindow;
    };

    // Pure filters shared by the Whisper engines.
    static std::optional<VoiceAnalysis> analyzeVoice(const std::vector<float>& samples, int rate);
    // Shortened samples, the same samples, or nothing when no window is voiced.
    static std::optional<std::vector<float>> prepareForTranscription(const std::vector<float>& samples,
                                                                     int rate);
    static std::vector<float> trimSilentTail(const std::vector<float>& samples, int rate = sampleRate);
    static QString stripTailHallucinations(const QString& text);

private:
    class Core;
};
