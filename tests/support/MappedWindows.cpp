/*
 * Looks through the direct children of the root window for one that is viewable and accepted by
 * the caller's test.
 */
#include "tests/support/MappedWindows.h"

#include <X11/Xlib.h>

namespace MappedWindows {

unsigned long find(Display* display, const std::function<bool(unsigned long window)>& matches)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    // The server lists children from the bottom of the stack up, so the lowest match wins. The
    // test sees viewable windows only.
    for (unsigned int i = 0; i < count && found == 0; ++i)
        if (isMapped(display, children[i]) && matches(children[i]))
            found = children[i];
    if (children)
        XFree(children);
    return found;
}

bool isMapped(Display* display, unsigned long window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

} // namespace MappedWindows
