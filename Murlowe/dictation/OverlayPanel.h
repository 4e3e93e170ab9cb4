#pragma once

#include <QPoint>
#include <functional>
#include <memory>

class OverlayController;

// The floating window the recording indicator lives in (the overlay). It never takes focus and lets
// clicks through; showing it never activates the app.
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;

    // Puts the keep-above, all-desktops and skip-taskbar hints back in case the window manager
    // dropped them.
    virtual void reassertStyle() = 0;
    virtual void moveTo(QPoint topLeft) = 0;
    // Shows the window above the others without activating it.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isOnscreen() const = 0;

    using Factory = std::function<std::unique_ptr<OverlayPanel>(OverlayController& controller)>;
};
