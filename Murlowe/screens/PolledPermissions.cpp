#include "Murlowe/screens/PolledPermissions.h"

#include "Murlowe/platform/Permissions.h"

namespace {

void runIfSet(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace

PolledPermissions::PolledPermissions(Functions functions, Scheduler& scheduler, QObject* parent)
    : PermissionSource(parent), m_functions(std::move(functions)), m_scheduler(scheduler)
{
    if (m_functions.read)
        m_readings = m_functions.read();
}

void PolledPermissions::start(double intervalSeconds)
{
    stop();
    m_running = true;
    tick(intervalSeconds);
}

void PolledPermissions::tick(double intervalSeconds)
{
    refresh();
    m_next = m_scheduler.schedule(intervalSeconds, [this, intervalSeconds] { tick(intervalSeconds); });
}

void PolledPermissions::stop()
{
    m_next.cancel();
    m_running = false;
}

void PolledPermissions::refresh()
{
    if (!m_functions.read)
        return;
    const PermissionReadings now = m_functions.read();
    if (Permissions::noteMicrophone(now.mic, m_autoRelaunch ? Permissions::RelaunchOnUnblock::yes
                                                            : Permissions::RelaunchOnUnblock::no))
        runIfSet(m_functions.relaunch);
    if (now == m_readings)
        return;
    m_readings = now;
    emit readingsChanged();
}

void PolledPermissions::requestMicrophone(std::function<void()> answered)
{
    if (m_functions.requestMicrophone)
        m_functions.requestMicrophone(std::move(answered));
    else
        runIfSet(answered);
}

void PolledPermissions::openMicrophoneSettings()
{
    runIfSet(m_functions.openMicrophoneSettings);
}

void PolledPermissions::requestAccessibility()
{
    runIfSet(m_functions.requestAccessibility);
}

void PolledPermissions::requestInputMonitoring()
{
    runIfSet(m_functions.requestInputMonitoring);
}
