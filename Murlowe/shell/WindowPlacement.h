#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window goes on its screen: the size its content asks for where the screen's free area
// has room for it, else as much as the area allows, placed wholly inside that area.
namespace WindowPlacement {

// The window's own geometry for content of `wanted` size on a screen whose free area is
// `available`, `frame` being what the window manager draws around it: the wanted size where it
// fits, else as much as the area allows; centred on `centre`, then moved wholly into the area.
QRect placed(QSize wanted, const QRect& available, const QMargins& frame, QPoint centre);

} // namespace WindowPlacement
