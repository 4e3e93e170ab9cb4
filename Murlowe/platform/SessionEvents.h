#pragma once

#include <QObject>
#include <memory>

// Changes of the desktop around the app that can leave a floating window stranded: screens added,
// removed or resized, a wake from sleep, a switch of virtual desktop.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Screens from Qt, wake from logind (PrepareForSleep(false) on the system bus), desktop
    // switches from the window manager's _NET_CURRENT_DESKTOP on the root window of $DISPLAY.
    // A source that is not there (no system bus, no X display) just never fires.
    static std::unique_ptr<SessionEvents> createSystem();

signals:
    void screensChanged();
    void woke();
    void desktopSwitched();
};
