#pragma once

#include "Murlowe/platform/PasteChord.h"

#include <optional>

// Xlib's own declaration, so that its macros stay out of the files that include this one.
typedef struct _XDisplay Display;

// The paste chord of X windows, told by their class (PasteChords). On Wayland the X server is XWayland
// and knows only its own clients' windows.
namespace X11WindowChord {

// The window with the X input focus, by its class or its top-level's; else the window the window
// manager reports active. None where neither is known.
std::optional<PasteChord> ofFocusedWindow(Display* display);

// The window the window manager reports active (_NET_ACTIVE_WINDOW). None where no X window is active:
// under XWayland, while a native Wayland window has the focus.
std::optional<PasteChord> ofActiveWindow(Display* display);

} // namespace X11WindowChord
