/*
 * Opens its own Xlib connection and takes grabs on the root window through it, so the X server
 * counts them as another client's. The grab calls need that connection open, so missing() has to
 * come back empty before they are used.
 */
#include "tests/support/KeyboardGrabber.h"

#include "tests/support/TestEnvironment.h"

#include <X11/Xlib.h>

struct KeyboardGrabber::Connection {
    Display* display = nullptr;
};

namespace {

// A passive grab is refused (BadAccess) asynchronously, through the error handler.
int g_grabError = 0;

} // namespace

KeyboardGrabber::KeyboardGrabber() : m_connection(std::make_unique<Connection>())
{
    if (TestEnvironment::missingDisplay().isEmpty())
        m_connection->display = XOpenDisplay(nullptr);
}

KeyboardGrabber::~KeyboardGrabber()
{
    // Closing the connection ends every grab it holds.
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

QString KeyboardGrabber::missing() const
{
    const QString display = TestEnvironment::missingDisplay();
    if (!display.isEmpty())
        return display;
    if (!m_connection->display)
        return QStringLiteral("cannot open a second connection to the X display");
    return {};
}

bool KeyboardGrabber::grabKey(const char* keysymName)
{
    Display* display = m_connection->display;
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    if (keycode == 0)
        return false;
    g_grabError = 0;
    // Xlib keeps one handler for the whole process and takes a plain function, so the lambda
    // captures nothing and reports through the global.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        g_grabError = error->error_code;
        return 0;
    });
    XGrabKey(display, keycode, AnyModifier, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey() has no reply. This round trip brings in a BadAccess while the handler above is
    // still installed; restoring the previous one first would send the error there.
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_grabError == 0;
}

bool KeyboardGrabber::grabKeyboard()
{
    Display* display = m_connection->display;
    const int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(display, False);
    return status == GrabSuccess;
}

void KeyboardGrabber::ungrabKeyboard()
{
    XUngrabKeyboard(m_connection->display, CurrentTime);
    XSync(m_connection->display, False);
}
