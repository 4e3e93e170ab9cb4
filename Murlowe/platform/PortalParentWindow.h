#pragma once

#include <QString>

class QWindow;

// The window a portal dialog belongs to, in the portals' notation: "x11:" and the X window id in hex
// on Qt's X11 platform; empty elsewhere (a Wayland window would need an exported handle), and the
// dialog then stands on its own.
QString portalParentWindow(const QWindow* window);
