#include "Murlowe/screens/PolledPermissions.h"

#include <atomic>

namespace {

// A denial seen by any monitor in this run: granting afterwards needs a fresh process.
std::atomic<bool> g_micDeniedThisRun{false};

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
    if (now.mic == PermissionState::denied)
        g_micDeniedThisRun = true;
    if (m_autoRelaunch && now.mic == PermissionState::granted && g_micDeniedThisRun.exchange(false))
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
