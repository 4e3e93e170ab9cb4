#pragma once

#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/AudioProcessor.h"

#include <QString>
#include <functional>
#include <vector>

class WhisperBridgeProtocol;

// An audio processor that fails its first `failuresBeforeSuccess` starts (with `failure`, by default
// AudioCaptureError::Case::startFailed, and the attempt number as detail), records every start and
// every wait, and never really waits. `onWait` runs inside each wait, e.g. to stop meanwhile.
class FakeAudioProcessor final : public AudioProcessor {
public:
    int failuresBeforeSuccess = 0;
    AudioCaptureError::Case failure = AudioCaptureError::Case::startFailed;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::optional<QByteArray>> startedDevices;
    std::function<void()> onWait;
    std::vector<float> captured;
    bool capturing = false;

    void startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken) override;
    void stopRecording() override;
    void purge(std::size_t keepLast) override;
    std::vector<float> samples() const override { return captured; }
    std::uint64_t stopGeneration() const override { return m_stopGeneration; }
    bool waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay) override;

private:
    std::uint64_t m_stopGeneration = 0;
};

// One dictation through `engine`, which captures from `microphone`: records `samples` and returns
// the engine's text.
QString dictate(WhisperBridgeProtocol& engine, FakeAudioProcessor& microphone,
                const std::vector<float>& samples);
