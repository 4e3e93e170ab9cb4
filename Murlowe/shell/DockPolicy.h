#pragma once

#include <QList>

// Whether the app shows in the taskbar (the "Dock" setting, "Show in the taskbar"): always when the
// setting is on, else only while one of its own titled windows is visible.
namespace DockPolicy {

enum class Policy { regular, accessory };

struct WindowFacts {
    const void* identity = nullptr;
    bool isVisible = false;
    bool hasTitle = false;
    bool isAppWindow = false; // one of the app's own main or preview windows, not a panel or popup
};

// `closing` is the window being closed, which no longer counts.
Policy decide(bool showInDock, const QList<WindowFacts>& windows, const void* closing = nullptr);

} // namespace DockPolicy
