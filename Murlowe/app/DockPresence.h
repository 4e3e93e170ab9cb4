#pragma once

#include "Murlowe/shell/DockPolicy.h"

#include <QList>

class QWidget;

// Carries the Dock decision (the taskbar presence) onto the app's windows: under the accessory
// policy they leave the taskbar (the tray icon reaches them), under the regular one they are in it.
// Without a tray host the taskbar is the only way back to a window, so they stay in it whatever the
// policy.
class DockPresence {
public:
    void setTrayShown(bool shown) { m_trayShown = shown; }
    bool trayShown() const { return m_trayShown; }

    void apply(DockPolicy::Policy policy, const QList<QWidget*>& windows) const;

private:
    bool m_trayShown = false;
};
