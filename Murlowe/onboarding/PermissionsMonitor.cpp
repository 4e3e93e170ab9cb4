/*
 * Polls three permission readings and signals those that changed. Each tick runs refresh() and
 * then schedules the next tick, as long as polling is still on. A refresh can also end in a
 * relaunch, which stops the polling first.
 */
#include "Murlowe/onboarding/PermissionsMonitor.h"

#include "Murlowe/dictation/AudioInputDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

// The first readings are taken through m_services, so it must be declared before them in the
// class. They are the baseline: the first refresh signals only what differs from them.
PermissionsMonitor::PermissionsMonitor(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_mic(m_services.microphone()),
      m_ax(m_services.accessibility()), m_input(m_services.inputMonitoring())
{
}

PermissionsMonitor::~PermissionsMonitor() = default;

PermissionReading PermissionsMonitor::readChosenMicrophone(const QString& inputDeviceUID)
{
    // A choice that does not resolve, or whose device is not among the present inputs, falls back
    // to the reading without a device.
    if (const std::optional<QByteArray> id = AudioInputDevices::resolve(inputDeviceUID)) {
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == *id)
                return Permissions::readMicrophone(device);
    }
    return Permissions::readMicrophone();
}

void PermissionsMonitor::start(double intervalSeconds)
{
    // Starting again replaces the pending tick, so two chains never run side by side.
    stop();
    m_polling = true;
    m_intervalSeconds = intervalSeconds;
    refresh();
    // The first reading may already have ended the process's run with a relaunch.
    if (m_polling)
        scheduleTick();
}

void PermissionsMonitor::stop()
{
    m_tick.cancel();
    // Cancelling is not enough when this is called from within a refresh: the cleared flag keeps
    // the caller from scheduling another tick.
    m_polling = false;
}

void PermissionsMonitor::scheduleTick()
{
    m_tick = m_services.scheduler.schedule(m_intervalSeconds, [this] {
        refresh();
        if (m_polling)
            scheduleTick();
    });
}

void PermissionsMonitor::refresh()
{
    const PermissionReading mic = m_services.microphone();
    const PermissionReading ax = m_services.accessibility();
    const PermissionReading input = m_services.inputMonitoring();
    const bool relaunch = Permissions::noteMicrophone(mic.state, m_autoRelaunchOnMicUnblock
                                                                     ? Permissions::RelaunchOnUnblock::yes
                                                                     : Permissions::RelaunchOnUnblock::no);
    if (mic != m_mic) {
        // The new value is stored before the signal, so a slot that reads it back sees the change.
        m_mic = mic;
        emit micChanged();
    }
    if (ax != m_ax) {
        m_ax = ax;
        emit axChanged();
    }
    if (input != m_input) {
        m_input = input;
        emit inputChanged();
    }
    if (relaunch) {
        stop();
        m_services.relaunch();
    }
}
