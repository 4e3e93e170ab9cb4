#pragma once

#include "Murlowe/platform/Permissions.h"

#include <QObject>
#include <functional>

// The three permission readings the home screen's banner decides on.
struct PermissionReadings {
    PermissionState mic = PermissionState::undetermined;
    PermissionState ax = PermissionState::undetermined;
    PermissionState input = PermissionState::undetermined;
    // Why the paste and the hotkey are missing where the desktop's portals stand in (Wayland).
    PermissionIssue axIssue = PermissionIssue::none;
    PermissionIssue inputIssue = PermissionIssue::none;

    bool operator==(const PermissionReadings&) const = default;
};

// What the home screen needs of the permission monitor: readings that follow the desktop while the
// screen is shown, and the requests behind the banner's button. The onboarding subsystem's monitor
// implements it; PolledPermissions is a self-contained one. Main thread.
class PermissionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PermissionReadings readings() const = 0;
    // Whether Input Monitoring is needed at all on this machine (the global hotkey listener needs
    // it only where raw key events can be refused).
    virtual bool needsInputMonitoring() const = 0;

    // While set, a microphone read as granted after a denial earlier in this run relaunches the app.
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
