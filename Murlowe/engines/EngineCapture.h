#pragma once

#include "Murlowe/dictation/AudioProcessor.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The capture steps every engine shares: permission, preload, purge, start on the chosen input,
// and the first steps of a stop. Blocking: the engines call it from their pool threads.
class EngineCapture {
public:
    struct Services {
        // Whether the microphone may be used.
        std::function<bool()> microphoneGranted = [] { return true; };
        // The stored microphone choice as an input id; absent for the default input.
        std::function<std::optional<QByteArray>()> inputDevice = storedInputDevice;
        // How long a stop lets the last buffers arrive before it reads the samples.
        std::chrono::milliseconds settleDelay{150};
    };

    EngineCapture(std::unique_ptr<AudioProcessor> processor, Services services);

    static std::optional<QByteArray> storedInputDevice();

    // Throws FailureOf<WhisperCoreMLBridgeError> when the microphone is refused (nothing else
    // happens), or the capture error; runs `preload` in the background once permission is given.
    void start(const std::function<void()>& preload);
    // The captured samples (possibly none) when this stop ended a recording; nothing when the
    // engine was not recording. A stop during a start that has not finished cancels that start.
    std::optional<std::vector<float>> stop();
    void shutdown();

    bool isRecording() const { return m_recording; }
    AudioProcessor& processor() { return *m_processor; }

private:
    std::unique_ptr<AudioProcessor> m_processor;
    Services m_services;
    std::atomic<bool> m_recording{false};
    std::atomic<int> m_startsUnderWay{0};
};
