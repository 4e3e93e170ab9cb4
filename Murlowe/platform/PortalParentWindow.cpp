#include "Murlowe/platform/PortalParentWindow.h"

#include <QGuiApplication>
#include <QWidget>

QString portalParentWindow(const QWidget* widget)
{
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const QWidget* window = widget->window();
    if (!window->testAttribute(Qt::WA_WState_Created))
        return {};
    return QStringLiteral("x11:%1").arg(quintptr(window->winId()), 0, 16);
}
