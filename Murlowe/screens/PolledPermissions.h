#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/screens/PermissionSource.h"

#include <functional>

// A permission monitor made of plain functions: readers polled on a Scheduler, and the actions the
// banner's button runs. The composition root supplies the platform's readers and actions.
class PolledPermissions final : public PermissionSource {
    Q_OBJECT
public:
    struct Functions {
        std::function<PermissionReadings()> read;
        bool needsInputMonitoring = false;
        std::function<void(std::function<void()> answered)> requestMicrophone;
        std::function<void()> openMicrophoneSettings;
        std::function<void()> requestAccessibility;
        std::function<void()> requestInputMonitoring;
        std::function<void()> relaunch;
    };

    PolledPermissions(Functions functions, Scheduler& scheduler, QObject* parent = nullptr);

    PermissionReadings readings() const override { return m_readings; }
    bool needsInputMonitoring() const override { return m_functions.needsInputMonitoring; }
    void setAutoRelaunchOnMicUnblock(bool relaunch) override { m_autoRelaunch = relaunch; }
    void start(double intervalSeconds) override;
    void stop() override;
    void refresh() override;
    void requestMicrophone(std::function<void()> answered) override;
    void openMicrophoneSettings() override;
    void requestAccessibility() override;
    void requestInputMonitoring() override;

    bool isRunning() const { return m_running; }

private:
    void tick(double intervalSeconds);

    Functions m_functions;
    Scheduler& m_scheduler;
    PermissionReadings m_readings;
    bool m_autoRelaunch = false;
    bool m_running = false;
    ScheduledCall m_next;
};
