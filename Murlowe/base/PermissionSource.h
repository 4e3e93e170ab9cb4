#pragma once

#include "Murlowe/platform/Permissions.h"

#include <QObject>
#include <functional>

// The three grants as one reading: what the first run's permissions step and the home screen's
// banner decide on.
struct PermissionReadings {
    PermissionState mic = PermissionState::undetermined;
    PermissionState ax = PermissionState::undetermined;
    PermissionState input = PermissionState::undetermined;
    // Why the paste and the hotkey are missing where the desktop's portals stand in (Wayland).
    PermissionIssue axIssue = PermissionIssue::none;
    PermissionIssue inputIssue = PermissionIssue::none;
    // Why the microphone is missing (no input, a refused stream).
    PermissionIssue micIssue = PermissionIssue::none;

    static PermissionReadings of(const PermissionReading& mic, const PermissionReading& ax,
                                 const PermissionReading& input)
    {
        return {mic.state, ax.state, input.state, ax.issue, input.issue, mic.issue};
    }
    PermissionReading micReading() const { return {mic, micIssue}; }
    PermissionReading axReading() const { return {ax, axIssue}; }
    PermissionReading inputReading() const { return {input, inputIssue}; }

    bool operator==(const PermissionReadings&) const = default;
};

// What the home screen needs of the permission poller: readings that follow the desktop while the
// screen is shown, and the requests behind the banner's button. PermissionsMonitor is the one the
// application runs. Main thread.
class PermissionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PermissionReadings readings() const = 0;
    // Whether Input Monitoring is needed at all on this machine (the global hotkey listener needs
    // it only where raw key events can be refused).
    virtual bool needsInputMonitoring() const = 0;

    // While set, a microphone read as granted after a refusal earlier in this run relaunches the app.
    virtual void setAutoRelaunchOnMicUnblock(bool relaunch) = 0;
    // Stops a running timer, reads at once, then every `intervalSeconds`.
    virtual void start(double intervalSeconds) = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;

    // Asks for the microphone; `answered` runs on the main thread once the user has answered.
    virtual void requestMicrophone(std::function<void()> answered) = 0;
    virtual void openMicrophoneSettings() = 0;
    virtual void requestAccessibility() = 0;
    virtual void requestInputMonitoring() = 0;

signals:
    // A reading changed.
    void readingsChanged();
};
