#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDBusConnection>

std::unique_ptr<HotkeySource> HotkeySource::createForSession(OwnKeyEvents& ownKeys)
{
    if (!Permissions::isWaylandSession())
        return createX11(ownKeys);
    SystemLog::write(QStringLiteral("Murlowe: Wayland session: hotkeys through the desktop portal"));
    return createPortal(QDBusConnection::sessionBus(), ownKeys);
}

std::unique_ptr<KeyInjector> KeyInjector::createForSession(SecretStore& secrets, OwnKeyEvents& ownKeys,
                                                           std::unique_ptr<KeyRepeatHold> repeat)
{
    if (!Permissions::isWaylandSession())
        return createX11(ownKeys);
    // The compositor's keyboard first: it needs no consent, and the portal service may export
    // RemoteDesktop where its backend cannot serve it (xdg-desktop-portal 1.16 under sway hands it to an
    // installed GNOME backend, whose sessions never start).
    std::unique_ptr<KeyInjector> keyboard = createWaylandKeyboard(ownKeys);
    if (keyboard->isAvailable()) {
        SystemLog::write(
            QStringLiteral("Murlowe: Wayland session: paste through the compositor's virtual keyboard"));
        return keyboard;
    }
    SystemLog::write(QStringLiteral("Murlowe: Wayland session: paste through the desktop portal"));
    return createPortal(QDBusConnection::sessionBus(), secrets, ownKeys, std::move(repeat));
}
