#include "tests/support/XTestKeyboard.h"

#include "tests/support/TestEnvironment.h"

#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

struct XTestKeyboard::Connection {
    Display* display = nullptr;
};

XTestKeyboard::XTestKeyboard() : m_connection(std::make_unique<Connection>())
{
    if (TestEnvironment::missingDisplay().isEmpty())
        m_connection->display = XOpenDisplay(nullptr);
}

XTestKeyboard::~XTestKeyboard()
{
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

QString XTestKeyboard::missing() const
{
    const QString display = TestEnvironment::missingDisplay();
    if (!display.isEmpty())
        return display;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!m_connection->display || !XTestQueryExtension(m_connection->display, &event, &error, &major, &minor))
        return QStringLiteral("the X server offers no XTEST");
    return {};
}

namespace {

void fake(Display* display, const char* keysymName, bool pressed)
{
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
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

bool XTestKeyboard::setLayouts(const QString& layouts, int group)
{
    if (QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}) != 0)
        return false;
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
