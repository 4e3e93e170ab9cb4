#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a window the size its content asks for where the screen has room for it, and no larger
// than the screen's free area where it has not (a large scale on a small screen), placed wholly
// inside that area (WindowPlacement). The content then scrolls in the height it is given.
class WindowFit : public QObject {
    Q_OBJECT
public:
    // Attaches to `window` (which owns it); the window is centred on its screen when first shown.
    explicit WindowFit(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the window for its content; `recentre` places it anew, else it stays where it is.
    void fit(bool recentre);

    QPointer<QWidget> m_window;
    bool m_placed = false;
};
