/*
 * Keeps the recording view in a frameless, click-through window lined up with the controller's
 * panel. The view reports its height, fitView() turns that into a window size and position, and
 * moveTo() repeats the sum for a new origin. m_panelOrigin is the panel's corner, which differs
 * from the window's while the content is taller than the panel.
 */
#include "Murlowe/dictation_views/OverlayWindow.h"

#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation_views/RecordingOverlayView.h"

#include <QWindow>

OverlayWindow::OverlayWindow(OverlayController& controller)
    : QWidget(nullptr, windowFlagsFor()), m_view(new RecordingOverlayView(controller, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Murlowe indicator"));
    connect(m_view, &RecordingOverlayView::heightChanged, this, &OverlayWindow::fitView);
    // The view's constructor may already have changed its height, before the connection existed,
    // so the current height is applied once here.
    fitView(m_view->height());
}

void OverlayWindow::fitView(int height)
{
    setFixedSize(OverlayController::kPanelSize.width(), height);
    // For a panel 100 high and a view of 130, the window starts 30 above the panel's origin and
    // the two bottom edges meet.
    move(m_panelOrigin.x(), m_panelOrigin.y() + OverlayController::kPanelSize.height() - height);
}

Qt::WindowFlags OverlayWindow::windowFlagsFor()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint;
}

void OverlayWindow::reassertStyle()
{
    // Changing the flags re-creates a native window, so only put back what someone took away.
    if ((windowFlags() & windowFlagsFor()) != windowFlagsFor()) {
        // setWindowFlags() hides the widget, so visibility has to be read before it.
        const bool wasVisible = isVisible();
        setWindowFlags(windowFlags() | windowFlagsFor());
        if (wasVisible)
            QWidget::show();
    }
}

void OverlayWindow::moveTo(QPoint topLeft)
{
    m_panelOrigin = topLeft;
    fitView(m_view->height());
}

void OverlayWindow::orderFront()
{
    QWidget::show();
    raise();
}

void OverlayWindow::orderOut()
{
    QWidget::hide();
}

bool OverlayWindow::isOnscreen() const
{
    return isVisible() && windowHandle() && windowHandle()->isExposed();
}
