#pragma once

#include "Murlowe/base/WorkerThread.h"
#include "Murlowe/dictation/AudioProcessor.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QAudioSource;
class QIODevice;

// Capture from the sound server through Qt Multimedia. The audio source lives on a thread of its
// own, so engines may start and stop it from pool threads that run no event loop.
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
    class Sink;

    void openSource(const std::optional<QByteArray>& deviceId, std::uint64_t startToken);
    void closeSource();
    void append(const char* data, qint64 size);

    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<Sink> m_sink;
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
