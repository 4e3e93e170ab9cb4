#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a window the size its content asks for where the screen has room for it, and no larger
// than the screen's free area where it has not (a large scale on a small screen), placed wholly
// inside that area. The content then scrolls in the height it is given.
class WindowFit : public QObject {
    Q_OBJECT
public:
    // Attaches to `window` (which owns it); the window is centred on its screen when first shown.
    explicit WindowFit(QWidget& window);

    // The window's own geometry for content of `wanted` size on a screen whose free area is
    // `available`, `frame` being what the window manager draws around it: the wanted size where it
    // fits, else as much as the area allows; centred on `centre`, then moved wholly into the area.
    static QRect placed(QSize wanted, const QRect& available, const QMargins& frame, QPoint centre);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the window for its content; `recentre` places it anew, else it stays where it is.
    void fit(bool recentre);

    QPointer<QWidget> m_window;
    bool m_placed = false;
};
