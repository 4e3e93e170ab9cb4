#pragma once

#include "Murlowe/base/PermissionSource.h"
#include "Murlowe/base/Scheduler.h"

#include <functional>

// The one poller of the three grants, which the first run's permissions step and the home screen's
// banner share: reads them at once and then at every tick while a screen shows them, announcing each
// reading that changed (and only those), and, when asked, restarts the application once the
// microphone turns granted after it was seen refused in this run. It also runs the requests behind
// the banner's button. The composition root supplies the readers and actions. Main thread.
class PermissionsMonitor final : public PermissionSource {
    Q_OBJECT
public:
    struct Services {
        std::function<PermissionReadings()> read;
        Scheduler& scheduler;
        std::function<void()> relaunch;
        bool needsInputMonitoring = false;
        std::function<void(std::function<void()> answered)> requestMicrophone = {};
        std::function<void()> openMicrophoneSettings = {};
        std::function<void()> requestAccessibility = {};
        std::function<void()> requestInputMonitoring = {};
    };

    static constexpr double kDefaultIntervalSeconds = 1.0;

    // Reads the three grants; starts no polling and leaves the process's denial memory alone.
    explicit PermissionsMonitor(Services services, QObject* parent = nullptr);
    ~PermissionsMonitor() override;

    PermissionReadings readings() const override { return m_readings; }
    PermissionState mic() const { return m_readings.mic; }
    PermissionState ax() const { return m_readings.ax; }
    PermissionState input() const { return m_readings.input; }
    PermissionReading micReading() const { return m_readings.micReading(); }
    PermissionReading axReading() const { return m_readings.axReading(); }
    PermissionReading inputReading() const { return m_readings.inputReading(); }
    bool needsInputMonitoring() const override { return m_services.needsInputMonitoring; }

    bool autoRelaunchOnMicUnblock() const { return m_autoRelaunchOnMicUnblock; }
    void setAutoRelaunchOnMicUnblock(bool relaunch) override { m_autoRelaunchOnMicUnblock = relaunch; }

    // Stops a running poll, reads at once, then every `intervalSeconds`.
    void start(double intervalSeconds = kDefaultIntervalSeconds) override;
    void stop() override;
    bool isPolling() const { return m_polling; }
    void refresh() override;

    void requestMicrophone(std::function<void()> answered) override;
    void openMicrophoneSettings() override;
    void requestAccessibility() override;
    void requestInputMonitoring() override;

signals:
    void micChanged();
    void axChanged();
    void inputChanged();

private:
    void scheduleTick();

    Services m_services;
    PermissionReadings m_readings;
    bool m_autoRelaunchOnMicUnblock = false;
    bool m_polling = false;
    double m_intervalSeconds = kDefaultIntervalSeconds;
    ScheduledCall m_tick;
};
