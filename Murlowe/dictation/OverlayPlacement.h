#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// Where the pointer is and which screens there are, in Qt's global coordinates (y grows down).
struct ScreenLayout {
    struct Screen {
        QRect frame;
        QRect available; // the frame less panels and docks
    };
    QList<Screen> screens; // in the system's order
    QPoint pointer;
    int primaryIndex = -1; // -1: no primary screen

    static ScreenLayout current();
};

// The screen under the pointer; else the primary screen; else the first; else none.
std::optional<ScreenLayout::Screen> activeScreen(const ScreenLayout& layout);

// Bottom centre of the available area, the panel's bottom edge `bottomInset` above its bottom.
QPoint indicatorOrigin(const QRect& available, QSize panelSize, int bottomInset);

// "1920x1080@(0,0)": the full frame's size and top-left corner, or "none".
QString describeScreen(const std::optional<ScreenLayout::Screen>& screen);
