#pragma once

#include "Murlowe/platform/PasteChord.h"

#include <memory>

// Synthetic keystrokes into the focused window.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;

    // Whether keystrokes can be sent at all (X11 with XTEST).
    virtual bool isAvailable() = 0;
    // The chord the window with the input focus pastes with, told by its class or its top-level's;
    // Control+V when the window cannot be told.
    virtual PasteChord focusedWindowPasteChord() = 0;
    // The chord as the focused window will read it: modifiers the user still holds are released
    // first, and V is taken from the active layout group, or from another group when the active
    // one has no V (a Russian layout). False when nothing could be sent.
    virtual bool pastePressed(PasteChord chord) = 0;

    static std::unique_ptr<KeyInjector> createX11();
};
