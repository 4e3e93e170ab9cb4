#include "Murlowe/dictation/AudioCapture.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/platform/SoundServerRecording.h"

#include <cstring>

namespace {

// A source that works hands over what it holds within its latency, a fragment (20 ms) or a few; one
// that stalls must not hold up the stop for long.
constexpr int kDrainLimitMs = 250;

} // namespace

AudioCapture::AudioCapture()
    : m_audioThread(QStringLiteral("murlowe-audio"), [] { return std::make_unique<QObject>(); })
{
}

AudioCapture::~AudioCapture()
{
    m_audioThread.run([this] { closeSource(); });
}

void AudioCapture::startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken)
{
    m_audioThread.run([&] { openSource(deviceId, startToken); });
}

void AudioCapture::openSource(const std::optional<QByteArray>& deviceId, std::uint64_t startToken)
{
    // Checked on the audio thread, where stops are applied too: a stop either came first and
    // cancels this start, or comes later and ends the capture this start begins.
    if (m_stopGeneration.load() != startToken)
        throwFailure(AudioCaptureError(AudioCaptureError::Case::cancelled));
    closeSource();

    SoundServerRecording::Opened opened = SoundServerRecording::open(
        deviceId.value_or(QByteArray()), kSampleRate,
        [this](const char* bytes, std::size_t size) { append(bytes, qint64(size)); });
    if (!opened.recording) {
        if (deviceId && opened.failure == SoundServerRecording::Failure::noSource)
            throwFailure(
                AudioCaptureError(AudioCaptureError::Case::deviceUnavailable, QString::fromUtf8(*deviceId)));
        if (opened.failure == SoundServerRecording::Failure::held)
            throwFailure(AudioCaptureError(AudioCaptureError::Case::deviceBusy, opened.reason));
        if (opened.failure == SoundServerRecording::Failure::noServer)
            throwFailure(AudioCaptureError(AudioCaptureError::Case::noSoundServer, opened.reason));
        throwFailure(AudioCaptureError(AudioCaptureError::Case::startFailed, opened.reason));
    }
    m_recording = std::move(opened.recording);
    m_capturing = true;
}

void AudioCapture::closeSource()
{
    m_recording.reset();
    m_capturing = false;
}

void AudioCapture::stopRecording()
{
    {
        std::lock_guard lock(m_stopMutex);
        ++m_stopGeneration;
    }
    m_stopped.notify_all();
    // What the microphone took in up to now is kept: the stream closes once the server has handed it over.
    m_audioThread.run([this] {
        if (m_recording)
            m_recording->drain(kDrainLimitMs);
        closeSource();
    });
}

void AudioCapture::append(const char* data, qint64 size)
{
    std::lock_guard lock(m_samplesMutex);
    m_partialSample.append(data, size);
    const qsizetype whole = m_partialSample.size() / qsizetype(sizeof(float));
    const std::size_t first = m_samples.size();
    m_samples.resize(first + std::size_t(whole));
    std::memcpy(m_samples.data() + first, m_partialSample.constData(), std::size_t(whole) * sizeof(float));
    m_partialSample.remove(0, whole * qsizetype(sizeof(float)));
}

void AudioCapture::purge(std::size_t keepLast)
{
    std::lock_guard lock(m_samplesMutex);
    if (m_samples.size() > keepLast)
        m_samples.erase(m_samples.begin(), m_samples.end() - std::ptrdiff_t(keepLast));
    m_partialSample.clear();
}

std::vector<float> AudioCapture::samples() const
{
    std::lock_guard lock(m_samplesMutex);
    return m_samples;
}

std::uint64_t AudioCapture::stopGeneration() const
{
    return m_stopGeneration.load();
}

bool AudioCapture::waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_stopMutex);
    return !m_stopped.wait_for(lock, delay, [&] { return m_stopGeneration.load() != startToken; });
}

bool AudioCapture::isCapturing() const
{
    return m_capturing.load();
}
