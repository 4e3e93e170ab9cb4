#include "Murlowe/app/WindowRegistry.h"

#include "Murlowe/platform/SystemLog.h"

#include <QEvent>
#include <QTimer>

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

void WindowRegistry::add(const QString& id, WindowFactory make)
{
    m_factories.insert(id, std::move(make));
}

QWidget* WindowRegistry::made(const QString& id)
{
    if (QWidget* open = window(id))
        return open;
    const auto factory = m_factories.constFind(id);
    if (factory == m_factories.constEnd()) {
        SystemLog::warning(QStringLiteral("Murlowe: no window with the id ") + id);
        return nullptr;
    }
    QWidget* made = (*factory)();
    made->setAttribute(Qt::WA_DeleteOnClose);
    made->installEventFilter(this);
    m_windows.insert(id, made);
    emit windowOpened(id, made);
    return made;
}

void WindowRegistry::open(const QString& id)
{
    QWidget* shown = made(id);
    if (!shown)
        return;
    shown->setAttribute(Qt::WA_ShowWithoutActivating, false);
    shown->setWindowState((shown->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void WindowRegistry::openInBackground(const QString& id)
{
    if (window(id))
        return;
    if (QWidget* shown = made(id)) {
        // Mapped without the desktop giving it the keyboard, then minimized: Qt 6.4 maps an X11
        // window minimized before it was ever shown as a normal one.
        shown->setAttribute(Qt::WA_ShowWithoutActivating);
        shown->show();
        QTimer::singleShot(0, shown,
                           [shown] { shown->setWindowState(shown->windowState() | Qt::WindowMinimized); });
    }
}

QWidget* WindowRegistry::window(const QString& id) const
{
    return m_windows.value(id).data();
}

QList<QWidget*> WindowRegistry::openWindows() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : m_windows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        for (auto it = m_windows.constBegin(); it != m_windows.constEnd(); ++it) {
            if (it.value() == watched)
                emit windowClosing(it.key(), it.value().data());
        }
    }
    return QObject::eventFilter(watched, event);
}
