#pragma once

// Xlib's own declaration, so that its macros stay out of the files that include this one.
typedef struct _XDisplay Display;

// A connection of its own to the X display the session names, opened at first use (a Wayland session
// without XWayland names none: null then), closed at the end.
class LazyXDisplay {
public:
    LazyXDisplay() = default;
    ~LazyXDisplay();
    LazyXDisplay(const LazyXDisplay&) = delete;
    LazyXDisplay& operator=(const LazyXDisplay&) = delete;

    Display* get();

private:
    Display* m_display = nullptr;
    bool m_tried = false;
};
