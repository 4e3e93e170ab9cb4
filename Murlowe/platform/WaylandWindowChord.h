#pragma once

#include "Murlowe/platform/PasteChord.h"

#include <memory>

typedef struct _XDisplay Display;
class WaylandToplevels;

// The paste chord in a Wayland session, by the same table as on X11: where an XWayland window is
// active, by its X class; where a native window is, by its app_id as the compositor lists its windows
// (WaylandToplevels, wlroots compositors); Control+V where neither can be told. The connections open
// at the first ask and stay.
class WaylandWindowChord {
public:
    WaylandWindowChord();
    ~WaylandWindowChord();
    WaylandWindowChord(const WaylandWindowChord&) = delete;
    WaylandWindowChord& operator=(const WaylandWindowChord&) = delete;

    PasteChord ofFocusedWindow();

private:
    Display* m_display = nullptr;
    std::unique_ptr<WaylandToplevels> m_toplevels;
    bool m_opened = false;
};
