/*
 * Asks the server once for its XKB controls and copies them into plain values, leaving the
 * defaults in place when the query fails.
 */
#include "Murlowe/platform/X11KeyFilters.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

X11KeyFilters X11KeyFilters::read(Display* display)
{
    X11KeyFilters filters;
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return filters;
    if (XkbGetControls(display, XkbAllControlsMask, keyboard) == Success && keyboard->ctrls) {
        const XkbControlsRec& controls = *keyboard->ctrls;
        // The delay field holds a value even while the filter is off, so the enabled bit decides:
        // 300 with the bit clear still reads as 0.
        if (controls.enabled_ctrls & XkbSlowKeysMask)
            filters.slowKeysDelayMs = controls.slow_keys_delay;
        if (controls.enabled_ctrls & XkbBounceKeysMask)
            filters.bounceKeysDelayMs = controls.debounce_delay;
        filters.repeatKeys = (controls.enabled_ctrls & XkbRepeatKeysMask) != 0;
    }
    // Frees the controls too, so the values are copied out before this.
    XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    return filters;
}
