/*
 * Polls the permission readers by chaining one-shot scheduled calls: each tick refreshes, then
 * books the next one only if polling is still on. A refresh passes the microphone reading to
 * Permissions::noteMicrophone, whose answer decides on a relaunch, then stores the new readings
 * and signals the differences. Requests go to the supplied functions, and an unset optional one is
 * skipped.
 */
#include "Murlowe/base/PermissionsMonitor.h"

#include <utility>

namespace {

void runIfSet(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace

PermissionsMonitor::PermissionsMonitor(Services services, QObject* parent)
    : PermissionSource(parent), m_services(std::move(services)), m_readings(m_services.read())
{
}

PermissionsMonitor::~PermissionsMonitor() = default;

void PermissionsMonitor::start(double intervalSeconds)
{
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
    const PermissionReadings now = m_services.read();
    const bool relaunch = Permissions::noteMicrophone(
        now.micReading(), m_autoRelaunchOnMicUnblock ? Permissions::RelaunchOnUnblock::yes
                                                     : Permissions::RelaunchOnUnblock::no);
    // Stored before the signals go out, so a slot that asks for readings() already gets the new
    // ones.
    const PermissionReadings before = std::exchange(m_readings, now);
    if (now.micReading() != before.micReading())
        emit micChanged();
    if (now.axReading() != before.axReading())
        emit axChanged();
    if (now.inputReading() != before.inputReading())
        emit inputChanged();
    if (now != before)
        emit readingsChanged();
    if (relaunch) {
        // Clears m_polling, so the start() or tick that called refresh() books no further tick.
        stop();
        m_services.relaunch();
    }
}

void PermissionsMonitor::requestMicrophone(std::function<void()> answered)
{
    // Without a request function the caller still gets its answer, at once, and can carry on.
    if (m_services.requestMicrophone)
        m_services.requestMicrophone(std::move(answered));
    else
        runIfSet(answered);
}

void PermissionsMonitor::openMicrophoneSettings()
{
    runIfSet(m_services.openMicrophoneSettings);
}

void PermissionsMonitor::requestAccessibility()
{
    runIfSet(m_services.requestAccessibility);
}

void PermissionsMonitor::requestInputMonitoring()
{
    runIfSet(m_services.requestInputMonitoring);
}
