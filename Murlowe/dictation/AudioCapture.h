#pragma once

#include "Murlowe/base/WorkerThread.h"
#include "Murlowe/dictation/AudioProcessor.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class SoundServerRecording;

// Capture from the sound server, on a connection of its own for each recording (see
// SoundServerRecording). Recordings open and close on a thread of their own, in the order starts
// and stops were made, whichever pool threads the engines make them from.
class AudioCapture final : public AudioProcessor {
public:
    AudioCapture();
    ~AudioCapture() override;
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    void startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken) override;
    void stopRecording() override;
    void purge(std::size_t keepLast) override;
    std::vector<float> samples() const override;
    std::uint64_t stopGeneration() const override;
    bool waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay) override;

    bool isCapturing() const;

private:
    void openSource(const std::optional<QByteArray>& deviceId, std::uint64_t startToken);
    void closeSource();
    void append(const char* data, qint64 size);

    std::unique_ptr<SoundServerRecording> m_recording;
    std::atomic<bool> m_capturing{false};

    mutable std::mutex m_samplesMutex;
    std::vector<float> m_samples;
    QByteArray m_partialSample;

    std::atomic<std::uint64_t> m_stopGeneration{0};
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;

    // Last, so that it stops before anything its work touches goes away.
    WorkerThread<QObject> m_audioThread;
};
