/*
 * Sends fake key events to the X server over one connection, which the constructor opens and the
 * destructor closes. The key, layout and filter methods use that connection unchecked, so call
 * them only once missing() has returned empty. Changes are followed by XSync, so the server has
 * handled them when the method returns. The keyboard filters are the one setting put back at the
 * end; layouts stay as last set.
 */
#include "tests/support/XTestKeyboard.h"

#include "tests/support/TestEnvironment.h"

#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

struct XTestKeyboard::Connection {
    Display* display = nullptr;
    XkbDescPtr savedControls = nullptr; // as the server had them before setFilters
};

namespace {

// What XkbSetControls may write: the two delays and the set of enabled controls. Saving and
// restoring share this mask, so other controls' own settings are left as they are.
constexpr unsigned long kFilterControls = XkbSlowKeysMask | XkbBounceKeysMask | XkbControlsEnabledMask;

} // namespace

XTestKeyboard::XTestKeyboard() : m_connection(std::make_unique<Connection>())
{
    if (TestEnvironment::missingDisplay().isEmpty())
        m_connection->display = XOpenDisplay(nullptr);
}

XTestKeyboard::~XTestKeyboard()
{
    // Must come before XCloseDisplay, as the restore goes out over the same connection. Nothing is
    // saved unless setFilters got as far as changing the controls.
    if (m_connection->savedControls) {
        XkbSetControls(m_connection->display, kFilterControls, m_connection->savedControls);
        XSync(m_connection->display, False);
        XkbFreeKeyboard(m_connection->savedControls, XkbAllComponentsMask, True);
    }
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

QString XTestKeyboard::missing() const
{
    const QString display = TestEnvironment::missingDisplay();
    if (!display.isEmpty())
        return display;
    // XTestQueryExtension insists on these four outputs; only its return value counts here.
    int event = 0, error = 0, major = 0, minor = 0;
    if (!m_connection->display || !XTestQueryExtension(m_connection->display, &event, &error, &major, &minor))
        return QStringLiteral("the X server offers no XTEST");
    return {};
}

namespace {

void fake(Display* display, const char* keysymName, bool pressed)
{
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    // CurrentTime is 0 in the delay argument, so the event happens at once.
    XTestFakeKeyEvent(display, keycode, pressed ? True : False, CurrentTime);
    XSync(display, False);
}

} // namespace

void XTestKeyboard::press(const char* keysymName)
{
    fake(m_connection->display, keysymName, true);
}

void XTestKeyboard::release(const char* keysymName)
{
    fake(m_connection->display, keysymName, false);
}

quint32 XTestKeyboard::keycode(const char* keysymName) const
{
    return XKeysymToKeycode(m_connection->display, XStringToKeysym(keysymName));
}

bool XTestKeyboard::isDown(const char* keysymName) const
{
    char down[32] = {};
    XQueryKeymap(m_connection->display, down);
    const quint32 key = keycode(keysymName);
    // The server answers with one bit per keycode, eight to a byte: keycode 38 is bit 6 of
    // down[4].
    return (down[key / 8] >> (key % 8)) & 1;
}

bool XTestKeyboard::setLayouts(const QString& layouts, int group)
{
    if (QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}) != 0)
        return false;
    // Groups count from 0, so with "us,ru" group 1 is ru. The server may bring a group outside the
    // list back into range, which the comparison below reports as false.
    XkbLockGroup(m_connection->display, XkbUseCoreKbd, unsigned(group));
    XSync(m_connection->display, False);
    return activeGroup() == group;
}

int XTestKeyboard::activeGroup() const
{
    XkbStateRec state{};
    XkbGetState(m_connection->display, XkbUseCoreKbd, &state);
    return state.group;
}

bool XTestKeyboard::setFilters(int slowKeysDelayMs, int bounceKeysDelayMs)
{
    Display* display = m_connection->display;
    XkbDescPtr controls = XkbAllocKeyboard();
    if (!controls || XkbGetControls(display, XkbAllControlsMask, controls) != Success) {
        XkbFreeKeyboard(controls, XkbAllComponentsMask, True);
        return false;
    }
    // Only the first call saves, so a second setFilters does not take the first one's values for
    // the original ones.
    if (!m_connection->savedControls) {
        m_connection->savedControls = XkbAllocKeyboard();
        XkbGetControls(display, XkbAllControlsMask, m_connection->savedControls);
    }
    const auto turn = [&](unsigned int control, bool on) {
        controls->ctrls->enabled_ctrls =
            on ? controls->ctrls->enabled_ctrls | control : controls->ctrls->enabled_ctrls & ~control;
    };
    // With (300, 0) Slow Keys goes on with a 300 ms delay, while Bounce Keys goes off and keeps
    // its old delay for whoever enables it next.
    turn(XkbSlowKeysMask, slowKeysDelayMs > 0);
    turn(XkbBounceKeysMask, bounceKeysDelayMs > 0);
    if (slowKeysDelayMs > 0)
        controls->ctrls->slow_keys_delay = static_cast<unsigned short>(slowKeysDelayMs);
    if (bounceKeysDelayMs > 0)
        controls->ctrls->debounce_delay = static_cast<unsigned short>(bounceKeysDelayMs);
    const bool set = XkbSetControls(display, kFilterControls, controls);
    XSync(display, False);
    XkbFreeKeyboard(controls, XkbAllComponentsMask, True);
    return set;
}
