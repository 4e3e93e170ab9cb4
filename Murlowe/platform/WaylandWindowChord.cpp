#include "Murlowe/platform/WaylandWindowChord.h"

#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/WaylandToplevels.h"
#include "Murlowe/platform/X11WindowChord.h"

#include <QtGlobal>

#include <X11/Xlib.h>

WaylandWindowChord::WaylandWindowChord() = default;

WaylandWindowChord::~WaylandWindowChord()
{
    if (m_display)
        XCloseDisplay(m_display);
}

PasteChord WaylandWindowChord::ofFocusedWindow()
{
    if (!std::exchange(m_opened, true)) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            m_display = XOpenDisplay(nullptr);
        m_toplevels = std::make_unique<WaylandToplevels>();
        if (!m_toplevels->missing().isEmpty())
            SystemLog::write(QStringLiteral("Murlowe: native Wayland windows paste on Control+V, terminals "
                                            "too: their app_id cannot be told (%1)")
                                 .arg(m_toplevels->missing()));
    }
    // An XWayland client has the focus exactly when the X window manager reports one active; its
    // instance name is read there too, which the compositor's list leaves out.
    if (m_display) {
        if (const auto chord = X11WindowChord::ofActiveWindow(m_display))
            return *chord;
    }
    if (const auto appId = m_toplevels->activatedAppId())
        return PasteChords::forWindowClass(QString(), *appId);
    return PasteChord::controlV;
}
