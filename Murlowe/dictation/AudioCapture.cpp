#include "Murlowe/dictation/AudioCapture.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <cstring>
#include <exception>

class AudioCapture::Sink final : public QIODevice {
public:
    explicit Sink(AudioCapture& owner) : m_owner(owner) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_owner.append(data, size);
        return size;
    }

private:
    AudioCapture& m_owner;
};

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

    QAudioDevice device;
    if (deviceId) {
        for (const QAudioDevice& input : QMediaDevices::audioInputs())
            if (input.id() == *deviceId)
                device = input;
    } else {
        device = QMediaDevices::defaultAudioInput();
    }
    if (device.isNull())
        throwFailure(AudioCaptureError(AudioCaptureError::Case::deviceUnavailable,
                                       QString::fromUtf8(deviceId.value_or(QByteArray()))));

    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    auto source = std::make_unique<QAudioSource>(device, format);
    auto sink = std::make_unique<Sink>(*this);
    source->start(sink.get());
    if (source->error() != QAudio::NoError || source->state() == QAudio::StoppedState)
        throwFailure(AudioCaptureError(AudioCaptureError::Case::startFailed,
                                       QStringLiteral("%1 (QAudio error %2)")
                                           .arg(device.description())
                                           .arg(static_cast<int>(source->error()))));
    m_source = std::move(source);
    m_sink = std::move(sink);
    m_capturing = true;
}

void AudioCapture::closeSource()
{
    if (m_source)
        m_source->stop();
    m_source.reset();
    m_sink.reset();
    m_capturing = false;
}

void AudioCapture::stopRecording()
{
    {
        std::lock_guard lock(m_stopMutex);
        ++m_stopGeneration;
    }
    m_stopped.notify_all();
    m_audioThread.run([this] { closeSource(); });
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
