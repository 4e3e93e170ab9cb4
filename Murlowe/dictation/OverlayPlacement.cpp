/*
 * Decides where the indicator goes. A snapshot of screens and pointer is taken from Qt once, and
 * the remaining functions work on plain values, so they can be run on any made-up layout. The
 * controller feeds the snapshot to activeScreen() and that screen's available area to
 * indicatorOrigin().
 */
#include "Murlowe/dictation/OverlayPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

ScreenLayout ScreenLayout::current()
{
    ScreenLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        layout.screens.append({screen->geometry(), screen->availableGeometry()});
    // indexOf() gives -1 when there is no primary screen, which activeScreen() takes as none.
    layout.primaryIndex = int(screens.indexOf(QGuiApplication::primaryScreen()));
    layout.pointer = QCursor::pos();
    return layout;
}

std::optional<ScreenLayout::Screen> activeScreen(const ScreenLayout& layout)
{
    // Where frames overlap, as on mirrored screens, the first in the list wins.
    for (const ScreenLayout::Screen& screen : layout.screens) {
        if (screen.frame.contains(layout.pointer))
            return screen;
    }
    if (layout.primaryIndex >= 0 && layout.primaryIndex < layout.screens.size())
        return layout.screens.at(layout.primaryIndex);
    if (!layout.screens.isEmpty())
        return layout.screens.first();
    return std::nullopt;
}

QPoint indicatorOrigin(const QRect& available, QSize panelSize, int bottomInset)
{
    // For an available area of 1920x1040 at (0,0), a 200x120 panel and an inset of 32: left = 960
    // - 100 = 860 and top = 1040 - 32 - 120 = 888, so the panel ends at 1008. Adding x() and y()
    // keeps this right on screens that do not start at the origin.
    const int left = available.x() + available.width() / 2 - panelSize.width() / 2;
    const int top = available.y() + available.height() - bottomInset - panelSize.height();
    return {left, top};
}

QString describeScreen(const std::optional<ScreenLayout::Screen>& screen)
{
    if (!screen)
        return QStringLiteral("none");
    const QRect& frame = screen->frame;
    return QStringLiteral("%1x%2@(%3,%4)")
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.x())
        .arg(frame.y());
}
