#include "Murlowe/platform/X11WindowChord.h"

#include <QString>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The focused window may close while it is being looked at; Xlib's default handler would end the
// process over the BadWindow that follows, so errors are swallowed for the length of a query.
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* display) : m_display(display), m_previous(XSetErrorHandler(ignoreError))
    {
    }
    ~IgnoredErrors()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

std::optional<PasteChord> chordOfWindow(Display* display, Window window)
{
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0)
        return std::nullopt;
    const QString instanceName = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
    const QString className = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return PasteChords::forWindowClass(instanceName, className);
}

// The class is set on top-level windows; the focus may sit on a child of one.
std::optional<PasteChord> chordOfWindowOrAncestor(Display* display, Window window)
{
    for (int depth = 0; window != 0 && depth < 64; ++depth) {
        if (const auto chord = chordOfWindow(display, window))
            return chord;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root)
            return std::nullopt;
        window = parent;
    }
    return std::nullopt;
}

// A window manager that gives the focus to its frame leaves the client's class below it; the
// window it reports active is the client.
std::optional<Window> activeWindow(Display* display)
{
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (property == 0)
        return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<Window> active;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1) {
        Window window = 0;
        std::memcpy(&window, data, sizeof window);
        if (window != 0)
            active = window;
    }
    if (data)
        XFree(data);
    return active;
}

} // namespace

namespace X11WindowChord {

std::optional<PasteChord> ofFocusedWindow(Display* display)
{
    IgnoredErrors ignored(display);
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus != None && focus != PointerRoot) {
        if (const auto chord = chordOfWindowOrAncestor(display, focus))
            return chord;
    }
    if (const auto active = activeWindow(display))
        return chordOfWindow(display, *active);
    return std::nullopt;
}

std::optional<PasteChord> ofActiveWindow(Display* display)
{
    IgnoredErrors ignored(display);
    if (const auto active = activeWindow(display))
        return chordOfWindow(display, *active);
    return std::nullopt;
}

} // namespace X11WindowChord
