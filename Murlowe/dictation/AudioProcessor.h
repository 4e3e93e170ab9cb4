#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Live capture of 16 kHz mono float samples, as the engines drive it. Every operation may be
// called from any thread.
class AudioProcessor {
public:
    static constexpr int kSampleRate = 16000;

    virtual ~AudioProcessor() = default;

    // Starts capture on the input with that id (absent: the default input) unless a stop came
    // after `stopGeneration()` read `startToken`; throws FailureOf<AudioCaptureError>.
    virtual void startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken) = 0;
    // Ends capture (the samples stay readable) and cancels any start still under way.
    virtual void stopRecording() = 0;
    // Drops the captured samples but the last `keepLast`.
    virtual void purge(std::size_t keepLast) = 0;
    virtual std::vector<float> samples() const = 0;

    // Counts stops; a start begun under an older count must not leave capture running.
    virtual std::uint64_t stopGeneration() const = 0;
    // Waits `delay`, or less when a stop comes meanwhile; false when it did.
    virtual bool waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay) = 0;
};
