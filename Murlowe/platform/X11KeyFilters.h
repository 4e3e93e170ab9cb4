#pragma once

// Xlib's own declaration, so that its macros stay out of the files that include this one.
typedef struct _XDisplay Display;

// The keyboard's accessibility filters (XKB controls) that hold back or drop key presses, as the server
// has them now. They act on every keyboard, XTEST's too: a key the program presses is filtered like the
// user's. XInput2's raw events come before them, so the hotkey source hears presses they hold back.
struct X11KeyFilters {
    // Slow Keys: a press counts once the key has been held this long, and only for the last key pressed
    // meanwhile; 0 when off.
    int slowKeysDelayMs = 0;
    // Bounce Keys: a press of the key last released, within this time of its release, is dropped; 0 when
    // off.
    int bounceKeysDelayMs = 0;
    // Repeat Keys: the server repeats a held key. XWayland follows what the compositor tells the windows.
    bool repeatKeys = true;

    // What the server's own timer may take beyond a delay before the key's state shows its end.
    static constexpr int kTimerMarginMs = 80;

    // The filters off and the repeat on where the server has no XKB.
    static X11KeyFilters read(Display* display);
};
