#include "Murlowe/platform/XWaylandChord.h"

#include "Murlowe/platform/X11WindowChord.h"

#include <QtGlobal>

#include <X11/Xlib.h>

XWaylandChord::~XWaylandChord()
{
    if (m_display)
        XCloseDisplay(m_display);
}

PasteChord XWaylandChord::ofFocusedWindow()
{
    if (!std::exchange(m_opened, true) && !qEnvironmentVariableIsEmpty("DISPLAY"))
        m_display = XOpenDisplay(nullptr);
    // An XWayland client has the focus exactly when the X window manager reports one active.
    if (!m_display)
        return PasteChord::controlV;
    return X11WindowChord::ofActiveWindow(m_display).value_or(PasteChord::controlV);
}
