#pragma once

#include "Murlowe/platform/PasteChord.h"

typedef struct _XDisplay Display;

// The paste chord in a Wayland session: the X11 window-class table where an XWayland window is
// active, Control+V where a native Wayland window is, whose class the program cannot see. The X
// connection opens at the first ask and stays.
class XWaylandChord {
public:
    XWaylandChord() = default;
    ~XWaylandChord();
    XWaylandChord(const XWaylandChord&) = delete;
    XWaylandChord& operator=(const XWaylandChord&) = delete;

    PasteChord ofFocusedWindow();

private:
    Display* m_display = nullptr;
    bool m_opened = false;
};
