/*
 * Keeps the last microphone reading in atomics that other threads can query, and announces changes
 * of state through a signal. Readings run on the reader thread and, like a capture that opened,
 * end in store(), which queues settle() on this object's thread. There a denial books the next
 * reading, and the signal goes out when the state differs from the last one announced.
 */
#include "Murlowe/dictation/MicrophoneAccess.h"

#include "Murlowe/dictation/AudioInputDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

PermissionReading MicrophoneAccess::readChosenMicrophone(const QString& inputDeviceUID)
{
    if (const std::optional<QByteArray> id = AudioInputDevices::resolve(inputDeviceUID)) {
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == *id)
                return Permissions::readMicrophone(device);
    }
    // Reached when the choice resolves to no id, or to an id that no present input has, as after
    // unplugging.
    return Permissions::readMicrophone();
}

MicrophoneAccess::MicrophoneAccess(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_reader(QStringLiteral("murlowe-mic-check"), [] { return std::make_unique<QObject>(); })
{
}

MicrophoneAccess::~MicrophoneAccess() = default;

bool MicrophoneAccess::allowsCapture()
{
    if (!m_known)
        m_reader.run([this] { readNow(); });
    // Undetermined passes too: the capture itself then settles the matter through captureOpened()
    // or deniedAfterFailedCapture().
    return state() != PermissionState::denied;
}

void MicrophoneAccess::captureOpened()
{
    store({PermissionState::granted, PermissionIssue::none});
}

bool MicrophoneAccess::deniedAfterFailedCapture()
{
    m_reader.run([this] { readNow(); });
    return state() == PermissionState::denied;
}

void MicrophoneAccess::refresh()
{
    if (m_refreshWaiting.exchange(true))
        return;
    m_reader.post([this](QObject&) {
        // Cleared before the reading, so a refresh() that arrives while it runs queues another and
        // a change midway is not missed.
        m_refreshWaiting = false;
        readNow();
    });
}

void MicrophoneAccess::readNow()
{
    store(m_services.read());
}

void MicrophoneAccess::store(PermissionReading reading)
{
    m_reading = reading;
    // Set after the reading, so a thread that sees it true finds the reading in place.
    m_known = true;
    QMetaObject::invokeMethod(this, &MicrophoneAccess::settle, Qt::QueuedConnection);
}

void MicrophoneAccess::settle()
{
    const PermissionState now = state();
    // Each reading of a denial books the next one, so the watch ends with the denial.
    if (now == PermissionState::denied)
        m_recheck = m_services.scheduler.schedule(kDeniedRecheckSeconds, [this] { refresh(); });
    else
        m_recheck.cancel();
    if (now != m_announced) {
        m_announced = now;
        emit stateChanged(now);
    }
}
