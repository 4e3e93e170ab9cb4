/*
 * Holds no state: the setting wins outright, and otherwise one counting window is enough for the
 * regular policy, so an empty list gives accessory.
 */
#include "Murlowe/shell/DockPolicy.h"

#include <algorithm>

namespace DockPolicy {

Policy decide(bool showInDock, const QList<WindowFacts>& windows, const void* closing)
{
    if (showInDock)
        return Policy::regular;
    const bool anyCounts = std::any_of(windows.begin(), windows.end(), [closing](const WindowFacts& window) {
        return window.identity != closing && window.isVisible && window.hasTitle && window.isAppWindow;
    });
    return anyCounts ? Policy::regular : Policy::accessory;
}

} // namespace DockPolicy
