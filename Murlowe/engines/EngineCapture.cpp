#include "Murlowe/engines/EngineCapture.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/AudioEngineStarter.h"
#include "Murlowe/dictation/AudioInputDevices.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/EngineExecutor.h"

#include <QThreadPool>
#include <thread>

EngineCapture::EngineCapture(std::unique_ptr<AudioProcessor> processor, Services services)
    : m_processor(std::move(processor)), m_services(std::move(services))
{
}

std::optional<QByteArray> EngineCapture::storedInputDevice()
{
    return AudioInputDevices::resolve(AppSettings::inputDeviceUIDPreference());
}

EngineCapture::Services EngineCapture::reportingTo(MicrophoneAccess& access)
{
    return {
        .microphoneGranted = [&access] { return access.allowsCapture(); },
        .captureOpened = [&access] { access.captureOpened(); },
        .deniedAfterFailedCapture = [&access] { return access.deniedAfterFailedCapture(); },
    };
}

std::uint64_t EngineCapture::requestStart()
{
    const std::uint64_t ticket = m_processor->stopGeneration();
    ++m_startsUnderWay;
    return ticket;
}

void EngineCapture::start(std::uint64_t ticket, const std::function<void()>& preload)
{
    struct Done {
        std::atomic<int>& count;
        ~Done() { --count; }
    } done{m_startsUnderWay};
    const auto throwIfStopped = [&] {
        if (m_processor->stopGeneration() != ticket)
            throwFailure(AudioCaptureError(AudioCaptureError::Case::cancelled));
    };
    if (!m_services.microphoneGranted())
        throwFailure(WhisperCoreMLBridgeError::microphoneDenied());
    // The first reading of the microphone can take a while: a release meanwhile ends the start here.
    throwIfStopped();
    EngineExecutor::pool()->start([preload] {
        try {
            preload();
        } catch (...) {
            // The stop's own load reports a failure.
        }
    });

    m_processor->purge(0);
    startCapture(ticket);
    // A stop that came while the capture was starting has already stopped it again; one that came
    // just before the flag went up found nothing recording, so the start ends here rather than after it.
    m_recording = true;
    if (m_processor->stopGeneration() != ticket && m_recording.exchange(false))
        throwFailure(AudioCaptureError(AudioCaptureError::Case::cancelled));
}

void EngineCapture::startCapture(std::uint64_t ticket)
{
    const auto refuseIfDenied = [this] {
        if (m_services.deniedAfterFailedCapture())
            throwFailure(WhisperCoreMLBridgeError::microphoneDenied());
    };
    try {
        AudioEngineStarter::startWithRetry(*m_processor, m_services.inputDevice(), ticket);
    } catch (const FailureOf<AudioCaptureError>& failure) {
        if (failure.error().value() != AudioCaptureError::Case::cancelled)
            refuseIfDenied();
        throw;
    } catch (const Failure&) {
        refuseIfDenied();
        throw;
    }
    m_services.captureOpened();
}

std::optional<std::vector<float>> EngineCapture::stop()
{
    if (!m_recording.exchange(false)) {
        if (m_startsUnderWay == 0)
            return std::nullopt;
        // The user spoke into a microphone that never opened: they are told, not left guessing.
        m_processor->stopRecording();
        throwFailure(AudioCaptureError(AudioCaptureError::Case::nothingRecorded));
    }
    m_processor->stopRecording();
    std::this_thread::sleep_for(m_services.settleDelay);
    return m_processor->samples();
}

void EngineCapture::shutdown()
{
    if (m_recording.exchange(false) || m_startsUnderWay > 0)
        m_processor->stopRecording();
}
