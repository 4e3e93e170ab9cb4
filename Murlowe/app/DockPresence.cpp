/*
 * Gives each listed window the same taskbar entry, chosen from the policy and the tray's state.
 */
#include "Murlowe/app/DockPresence.h"

#include "Murlowe/platform/TaskbarPresence.h"

#include <QWidget>
#include <QWindow>

void DockPresence::apply(DockPolicy::Policy policy, const QList<QWidget*>& windows) const
{
    const auto entry = m_trayShown && policy == DockPolicy::Policy::accessory
                           ? TaskbarPresence::Entry::skipped
                           : TaskbarPresence::Entry::shown;
    for (QWidget* window : windows) {
        // Forces the native window to exist; without it windowHandle() can be null and the window
        // is skipped.
        window->winId();
        if (QWindow* handle = window->windowHandle())
            TaskbarPresence::set(*handle, entry);
    }
}
