#pragma once

#include <QString>
#include <optional>
#include <vector>

// The filters both Whisper engines run: before recognition, the silent tail of the capture is cut
// (Whisper invents words in long silence); after it, the closing phrases the models learnt from
// subtitled videos are taken off the end.
class TranscriptFilters {
public:
    static constexpr int sampleRate = 16000;
    static constexpr float silenceEnergyFloor = 0.01f;
    static constexpr float voicedPeakRatio = 0.025f;

    struct VoiceAnalysis {
        std::vector<float> windowRMS;
        int windowSize = 0;
        float peak = 0.0f;
        float voiceThreshold = 0.0f;
        std::optional<int> lastVoicedWindow;
    };

    static std::optional<VoiceAnalysis> analyzeVoice(const std::vector<float>& samples, int rate);
    // Shortened samples, the same samples, or nothing when no window is voiced.
    static std::optional<std::vector<float>> prepareForTranscription(const std::vector<float>& samples,
                                                                     int rate);
    static std::vector<float> trimSilentTail(const std::vector<float>& samples, int rate = sampleRate);
    static QString stripTailHallucinations(const QString& text);
};
