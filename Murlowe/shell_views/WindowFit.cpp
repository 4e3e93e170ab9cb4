/*
 * Watches a window's events and refits it when its layout asks for a new size, when it is shown
 * and when it changes screen. Each of these ends in fit(), which hands the layout's size hint, the
 * free screen area and the frame's margins to WindowPlacement and applies the rectangle it
 * returns. The constructor fits once before the filter sees any event, and m_placed makes the
 * first show centre the window again.
 */
#include "Murlowe/shell_views/WindowFit.h"

#include "Murlowe/shell/WindowPlacement.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

WindowFit::WindowFit(QWidget& window) : QObject(&window), m_window(&window)
{
    // Stops the layout from setting size limits of its own on the window, which would compete with
    // the fixed size set in fit().
    if (QLayout* layout = window.layout())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    window.installEventFilter(this);
    fit(true);
}

bool WindowFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // The content changed what it asks for (onboarding gave way to the main window).
            fit(false);
            break;
        case QEvent::Show:
            // Only the first show centres; a window hidden and shown again keeps its place.
            fit(!m_placed);
            m_placed = true;
            break;
        case QEvent::ScreenChangeInternal:
            fit(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowFit::fit(bool recentre)
{
    QWidget* window = m_window;
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen || !window->layout())
        return;
    const QRect available = screen->availableGeometry();
    // Known once a window manager has framed the window; until then, none.
    const QRect frameGeometry = window->frameGeometry();
    const QRect geometry = window->geometry();
    // How far the frame reaches beyond the client area on each side; all zero while there is no
    // frame.
    const QMargins frame(geometry.left() - frameGeometry.left(), geometry.top() - frameGeometry.top(),
                         frameGeometry.right() - geometry.right(),
                         frameGeometry.bottom() - geometry.bottom());
    const QPoint centre = recentre ? available.center() : frameGeometry.center();
    const QRect target = WindowPlacement::placed(window->layout()->sizeHint(), available, frame, centre);
    window->setFixedSize(target.size());
    // move() positions the frame, while the target is the client area, so the margins come off
    // first. With a frame 1 wide on the left and 30 at the top, a target at (100, 100) moves the
    // window to (99, 70).
    if (recentre || !available.contains(frameGeometry))
        window->move(target.topLeft() - QPoint(frame.left(), frame.top()));
}
