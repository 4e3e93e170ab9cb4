#pragma once

#include <functional>

// As Xlib declares it, so that this header may come before Qt's (Xlib's macros break them).
typedef struct _XDisplay Display;

// The top-level windows the X server shows; a window is its X id.
namespace MappedWindows {

// The first mapped top-level window that `matches`; 0 where none does.
unsigned long find(Display* display, const std::function<bool(unsigned long window)>& matches);

bool isMapped(Display* display, unsigned long window);

} // namespace MappedWindows
