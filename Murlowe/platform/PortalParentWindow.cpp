#include "Murlowe/platform/PortalParentWindow.h"

#include <QGuiApplication>
#include <QWindow>

QString portalParentWindow(const QWindow* window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    // Asking an uncreated window for its id would create it.
    if (!window->handle())
        return {};
    return QStringLiteral("x11:%1").arg(quintptr(window->winId()), 0, 16);
}
