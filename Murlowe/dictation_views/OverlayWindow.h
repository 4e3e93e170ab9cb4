#pragma once

#include "Murlowe/dictation/OverlayPanel.h"

#include <QWidget>

class RecordingOverlayView;

// The indicator's window on X11: override-redirect, so the window manager neither focuses it, nor
// decorates it, nor leaves it behind on another desktop; transparent and click-through.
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
    RecordingOverlayView* m_view;
};
