#pragma once

#include "Murlowe/dictation/AudioProcessor.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MicrophoneAccess;

// The capture steps every engine shares: permission, preload, purge, start on the chosen input,
// and the first steps of a stop. Blocking: the engines call it from their pool threads.
class EngineCapture {
public:
    struct Services {
        // Whether the microphone may be used. Asked off the main thread: it may block.
        std::function<bool()> microphoneGranted = [] { return true; };
        // Told when a capture opened on the chosen input.
        std::function<void()> captureOpened = [] {};
        // Asked when a capture could not be opened: whether the microphone is denied, in which case the
        // start fails as refused rather than with the capture's error.
        std::function<bool()> deniedAfterFailedCapture = [] { return false; };
        // The stored microphone choice as an input id; absent for the default input.
        std::function<std::optional<QByteArray>()> inputDevice = storedInputDevice;
        // How long a stop lets the last buffers arrive before it reads the samples.
        std::chrono::milliseconds settleDelay{150};
    };

    EngineCapture(std::unique_ptr<AudioProcessor> processor, Services services);

    static std::optional<QByteArray> storedInputDevice();
    // The services of a capture that asks `access` for the grant and tells it what each capture
    // showed; `access` must outlive the capture.
    static Services reportingTo(MicrophoneAccess& access);

    // Where a start is asked for, before its work goes to a pool thread: from here on a stop cancels
    // it, even one that comes before the start's work has begun. The ticket is for `start`.
    std::uint64_t requestStart();
    // Throws FailureOf<WhisperCoreMLBridgeError> when the microphone is refused (before anything
    // else happens, or once the capture could not be opened), or the capture error (cancelled when a
    // stop came after `requestStart`); runs `preload` in the background once permission is given.
    void start(std::uint64_t ticket, const std::function<void()>& preload);
    // The captured samples (possibly none) when this stop ended a recording; nothing when the
    // engine was not recording. A stop during a start that has not finished cancels that start and
    // throws FailureOf<AudioCaptureError> (nothingRecorded).
    std::optional<std::vector<float>> stop();
    void shutdown();

    bool isRecording() const { return m_recording; }
    AudioProcessor& processor() { return *m_processor; }

private:
    void startCapture(std::uint64_t ticket);

    std::unique_ptr<AudioProcessor> m_processor;
    Services m_services;
    std::atomic<bool> m_recording{false};
    std::atomic<int> m_startsUnderWay{0};
};
