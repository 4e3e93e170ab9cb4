#pragma once

#include "Murlowe/dictation/OverlayPanel.h"

#include <QWidget>

class RecordingOverlayView;

// The indicator's window on X11: override-redirect, so the window manager neither focuses it, nor
// decorates it, nor leaves it behind on another desktop; transparent and click-through. A caption
// taller than the panel makes the window taller upwards: its bottom edge stays where the panel's is.
class OverlayWindow final : public QWidget, public OverlayPanel {
    Q_OBJECT
public:
    explicit OverlayWindow(OverlayController& controller);

    RecordingOverlayView* view() const { return m_view; }

    void reassertStyle() override;
    void moveTo(QPoint topLeft) override;
    void orderFront() override;
    void orderOut() override;
    bool isOnscreen() const override;

    static Qt::WindowFlags windowFlagsFor();

private:
    void fitView(int height);

    RecordingOverlayView* m_view;
    QPoint m_panelOrigin; // where the controller put the panel's top left corner
};
