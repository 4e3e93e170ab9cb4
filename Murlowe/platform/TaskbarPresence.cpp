/*
 * Adds or removes the skip-taskbar atom in an X11 window's state, over the display connection Qt
 * already holds. set takes one of two routes: with the window visible and a window manager running
 * it sends a request, otherwise it edits the property itself through writeProperty. Without an X11
 * display it does nothing.
 */
#include "Murlowe/platform/TaskbarPresence.h"

#include <QGuiApplication>
#include <QWindow>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr long kRemove = 0;
constexpr long kAdd = 1;
constexpr long kSourceApplication = 1;

Display* qtDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// A window manager that follows the desktop conventions owns _NET_WM_STATE of mapped windows and
// takes changes as requests; without one the property is ours to write.
bool hasWindowManager(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &remaining, &data);
    // A missing property comes back as Success with type None, so the status alone would not tell;
    // the type and count must fit too.
    const bool present = status == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return present;
}

std::vector<Atom> states(Display* display, Window window, Atom property)
{
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 64 atoms are read.
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        // Xlib hands over format 32 data as an array of longs, which take 8 bytes each on 64-bit
        // Linux, so a 32-bit element type would misread it.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        atoms.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return atoms;
}

void writeProperty(Display* display, Window window, Atom property, Atom skip, bool wanted)
{
    std::vector<Atom> atoms = states(display, window, property);
    // Erased even when it is wanted, so that it does not stand in the list twice; the other atoms
    // keep their order.
    std::erase(atoms, skip);
    if (wanted)
        atoms.push_back(skip);
    if (atoms.empty()) {
        XDeleteProperty(display, window, property);
        return;
    }
    std::vector<unsigned long> values(atoms.begin(), atoms.end());
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

} // namespace

namespace TaskbarPresence {

void set(QWindow& window, Entry entry)
{
    Display* display = qtDisplay();
    if (!display)
        return;
    // winId creates the native window if there is none yet, so the state can be set before the
    // first show.
    const auto id = static_cast<Window>(window.winId());
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const bool wanted = entry == Entry::skipped;
    if (window.isVisible() && hasWindowManager(display)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = property;
        event.xclient.format = 32;
        // The message carries the action, the atom to change, a second atom (0 for none) and who
        // asks, here an ordinary application.
        event.xclient.data.l[0] = wanted ? kAdd : kRemove;
        event.xclient.data.l[1] = static_cast<long>(skip);
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = kSourceApplication;
        // The event goes to the root window with these masks because that is where a window
        // manager listens; the window field above says which window is meant.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // An unmapped window carries its state into the next map; Qt keeps atoms it did not set.
        writeProperty(display, id, property, skip, wanted);
    }
    // Without this the request could wait in Xlib's output buffer until some later call sends it.
    XFlush(display);
}

} // namespace TaskbarPresence
