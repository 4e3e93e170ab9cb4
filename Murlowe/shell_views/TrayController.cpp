/*
 * Puts an icon with a menu into the system tray and opens a popover next to it. install() creates
 * icon and menu together, so the other methods can take either as the sign that both exist. The
 * popover is built on the first toggle and then kept: closing only hides it, and each opening
 * works out its size and place anew.
 */
#include "Murlowe/shell_views/TrayController.h"

#include "Murlowe/base/UpdateControlling.h"
#include "Murlowe/shell_views/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

TrayController::TrayController(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

TrayController::~TrayController()
{
    // The panel has no parent widget to delete it. The QPointer is null if it was never built or
    // is already gone, and deleting null does nothing.
    delete m_popover.data();
}

bool TrayController::install()
{
    if (m_icon)
        return true;
    // Nothing has been created at this point, so a later call can try again once a tray is there.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_menu = std::make_unique<QMenu>();
    // The tray icon does not take ownership of the menu, so m_menu keeps it alive.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    togglePopover();
            });
    connect(&m_services.updates, &UpdateControlling::availabilityChanged, this, &TrayController::refreshIcon);
    retranslate();
    refreshIcon();
    m_icon->show();
    return true;
}

QIcon TrayController::icon() const
{
    return m_icon ? m_icon->icon() : QIcon();
}

void TrayController::retranslate()
{
    if (!m_menu)
        return;
    // Clearing deletes the menu's own actions and their connections with them, so repeated calls
    // leave no duplicates.
    m_menu->clear();
    if (m_services.updateNote) {
        // Disabled because it is a heading, not a command.
        m_menu->addAction(m_services.updateNote())->setEnabled(false);
        m_menu->addSeparator();
    }
    connect(m_menu->addAction(m_services.text(QStringLiteral("menubar.action.open"))), &QAction::triggered,
            this, [this] { m_services.openMainWindow(); });
    connect(m_menu->addAction(m_services.text(QStringLiteral("menubar.action.quit"))), &QAction::triggered,
            this, [this] { m_services.quit(); });
    m_icon->setToolTip(QStringLiteral("Murlowe"));
}

void TrayController::refreshIcon()
{
    m_icon->setIcon(TrayIcon::make(m_services.updates.updateAvailable() ? TrayIcon::UpdateDot::shown
                                                                        : TrayIcon::UpdateDot::hidden));
}

void TrayController::togglePopover()
{
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    if (!m_popover) {
        auto* panel = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        // close() must only hide the panel, as the next toggle shows the same one again.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(m_services.makePopoverContent(panel));
        m_popover = panel;
    }
    // The content may have changed size since the last opening, and the placement below relies on
    // the size.
    m_popover->adjustSize();
    const QRect iconPlace = m_icon ? m_icon->geometry() : QRect();
    const QPoint anchor = iconPlace.isValid() ? iconPlace.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    // With no screen at the anchor, the area is the popover's own size starting there, so the
    // bounds below put its top left corner on the anchor.
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, m_popover->size());
    const QSize size = m_popover->size();
    // Below the icon when it sits at the top of the screen, above it otherwise.
    const bool below = anchor.y() < area.center().y();
    int y = below ? (iconPlace.isValid() ? iconPlace.bottom() + 4 : anchor.y())
                  : (iconPlace.isValid() ? iconPlace.top() - size.height() - 4 : anchor.y() - size.height());
    int x = anchor.x() - size.width() / 2;
    // In an area 1920 wide, a 296 wide popover centred on 1811 would start at 1663 and is moved
    // back to 1919 - 296 = 1623. The qMax keeps the upper bound from falling below the lower one
    // when the popover is larger than the area; its left edge then stays visible.
    x = qBound(area.left(), x, qMax(area.left(), area.right() - size.width()));
    y = qBound(area.top(), y, qMax(area.top(), area.bottom() - size.height()));
    m_popover->move(x, y);
    m_popover->show();
    m_popover->activateWindow();
}
