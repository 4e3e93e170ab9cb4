#include "Murlowe/app/WindowRegistry.h"

#include "Murlowe/platform/SystemLog.h"

#include <QEvent>

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

void WindowRegistry::add(const QString& id, WindowFactory make)
{
    m_factories.insert(id, std::move(make));
}

void WindowRegistry::open(const QString& id)
{
    QWidget* shown = window(id);
    if (!shown) {
        const auto factory = m_factories.constFind(id);
        if (factory == m_factories.constEnd()) {
            SystemLog::warning(QStringLiteral("Murlowe: no window with the id ") + id);
            return;
        }
        shown = (*factory)();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->installEventFilter(this);
        m_windows.insert(id, shown);
        emit windowOpened(id, shown);
    }
    shown->setWindowState((shown->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    shown->show();
    shown->raise();
    shown->activateWindow();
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
