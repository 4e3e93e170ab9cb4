#include "Murlowe/app/ActivationPolicy.h"

#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/shell/DockPolicy.h"

#include <QTimer>
#include <QWidget>

ActivationPolicy::ActivationPolicy(WindowRegistry& windows, QObject* parent)
    : QObject(parent), m_windows(windows)
{
    // After the new window is on screen, so it counts as visible.
    connect(&m_windows, &WindowRegistry::windowOpened, this,
            [this] { QTimer::singleShot(0, this, [this] { refresh(); }); });
    connect(&m_windows, &WindowRegistry::windowClosing, this, [this](const QString&, QWidget* window) {
        // After the close has been handled, so the closing window no longer counts.
        QTimer::singleShot(0, this, [this, window] { refresh(window); });
    });
}

void ActivationPolicy::refresh(const void* closing)
{
    QList<DockPolicy::WindowFacts> facts;
    const QList<QWidget*> windows = m_windows.openWindows();
    for (QWidget* window : windows)
        facts.append({window, window->isVisible() && !window->isMinimized(), !window->windowTitle().isEmpty(),
                      window->objectName() == QLatin1String("AppWindow")});
    const DockPolicy::Policy policy = DockPolicy::decide(AppSettings::showInDockPreference(), facts, closing);
    // Every time, so a window opened since the last change takes the present state.
    m_presence.apply(policy, windows);
    const bool regular = policy == DockPolicy::Policy::regular;
    if (regular == m_regular)
        return;
    m_regular = regular;
    SystemLog::write(QStringLiteral("Murlowe: taskbar presence ") +
                     (regular ? QStringLiteral("regular") : QStringLiteral("accessory")));
}
