#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/platform/Permissions.h"

#include <QObject>
#include <functional>

// Watches the three grants while a screen shows them: reads them at once and then at every tick,
// announcing each reading that changed (and only those), and, when asked, restarts the application
// once the microphone turns granted after it was seen denied in this run. Main thread.
class PermissionsMonitor : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<PermissionReading()> microphone;
        std::function<PermissionReading()> accessibility;
        std::function<PermissionReading()> inputMonitoring;
        std::function<void()> relaunch;
        Scheduler& scheduler;
    };

    static constexpr double kDefaultIntervalSeconds = 1.0;

    // The microphone as the engines will open it: the chosen input (a device id, or "builtin"),
    // or the system's default input when that device is not there.
    static PermissionReading readChosenMicrophone(const QString& inputDeviceUID);

    // Reads the three grants; starts no polling and leaves the process's denial memory alone.
    explicit PermissionsMonitor(Services services, QObject* parent = nullptr);
    ~PermissionsMonitor() override;

    PermissionState mic() const { return m_mic.state; }
    PermissionState ax() const { return m_ax.state; }
    PermissionState input() const { return m_input.state; }
    const PermissionReading& micReading() const { return m_mic; }
    const PermissionReading& axReading() const { return m_ax; }
    const PermissionReading& inputReading() const { return m_input; }

    bool autoRelaunchOnMicUnblock() const { return m_autoRelaunchOnMicUnblock; }
    void setAutoRelaunchOnMicUnblock(bool relaunch) { m_autoRelaunchOnMicUnblock = relaunch; }

    // Stops a running poll, reads at once, then every `intervalSeconds`.
    void start(double intervalSeconds = kDefaultIntervalSeconds);
    void stop();
    bool isPolling() const { return m_polling; }
    void refresh();

signals:
    void micChanged();
    void axChanged();
    void inputChanged();

private:
    void scheduleTick();

    Services m_services;
    PermissionReading m_mic;
    PermissionReading m_ax;
    PermissionReading m_input;
    bool m_autoRelaunchOnMicUnblock = false;
    bool m_polling = false;
    double m_intervalSeconds = kDefaultIntervalSeconds;
    ScheduledCall m_tick;
};
