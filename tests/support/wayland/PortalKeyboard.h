#pragma once

#include "Murlowe/platform/DesktopPortal.h"

#include <QObject>
#include <QString>
#include <initializer_list>

// Keys the test presses as a remote-control program does, through a RemoteDesktop session of the desktop
// portal of its own: on Plasma the KDE backend hands them to KWin's fake input, which the desktop takes
// as it takes any keyboard's, its global shortcuts included. Each key goes once the one before it is
// answered, so they keep their order.
class PortalKeyboard {
public:
    PortalKeyboard();

    // Starts the session; false with the reason in why().
    bool start(int timeoutMs);
    // Presses `keycodes` (evdev codes) in this order, or releases them in the reverse order.
    bool press(std::initializer_list<int> keycodes, int timeoutMs);
    bool release(std::initializer_list<int> keycodes, int timeoutMs);
    QString why() const { return m_why; }

private:
    bool request(const QString& method, const QVariantList& arguments, const QVariantMap& options,
                 int timeoutMs);
    bool key(int keycode, bool pressed, int timeoutMs);

    DesktopPortal m_portal;
    QObject m_context;
    QString m_sessionPath;
    QString m_why;
};
