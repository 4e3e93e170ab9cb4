#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/KeyInjector.h"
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

std::unique_ptr<KeyInjector> KeyInjector::createForSession(SecretStore& secrets, OwnKeyEvents& ownKeys)
{
    if (!Permissions::isWaylandSession())
        return createX11(ownKeys);
    SystemLog::write(QStringLiteral("Murlowe: Wayland session: paste through the desktop portal"));
    return createPortal(QDBusConnection::sessionBus(), secrets, ownKeys);
}
