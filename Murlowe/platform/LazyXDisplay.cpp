/*
 * The first get() tries to open the display; later calls return that result, a failed attempt's
 * null included.
 */
#include "Murlowe/platform/LazyXDisplay.h"

#include <QtGlobal>

#include <X11/Xlib.h>

LazyXDisplay::~LazyXDisplay()
{
    if (m_display)
        XCloseDisplay(m_display);
}

Display* LazyXDisplay::get()
{
    if (!m_tried) {
        m_tried = true;
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            m_display = XOpenDisplay(nullptr);
    }
    return m_display;
}
