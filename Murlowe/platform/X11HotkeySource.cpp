#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/OwnKeyEvents.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

HotkeySource::KeyRole roleOf(KeySym keysym)
{
    switch (keysym) {
    case XK_Control_L:
    case XK_Control_R:
        return HotkeySource::KeyRole::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return HotkeySource::KeyRole::alt;
    case XK_Shift_L:
    case XK_Shift_R:
        return HotkeySource::KeyRole::shift;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return HotkeySource::KeyRole::super;
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Num_Lock:
        return HotkeySource::KeyRole::lockModifier;
    default:
        return HotkeySource::KeyRole::other;
    }
}

class X11HotkeySource final : public HotkeySource {
public:
    explicit X11HotkeySource(OwnKeyEvents& ownKeys) : m_ownKeys(ownKeys)
    {
        connect(&m_ownKeys, &OwnKeyEvents::chordSent, this, &X11HotkeySource::catchUp);
    }
    ~X11HotkeySource() override { stop(); }

    bool start() override
    {
        if (m_display)
            return true;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 0;
        if (!XQueryExtension(display, "XInputExtension", &m_opcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            XCloseDisplay(display);
            return false;
        }
        unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(maskBits, XI_RawKeyPress);
        XISetMask(maskBits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(maskBits)), maskBits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        XSync(display, False);
        m_display = display;
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
        readEvents();
        return true;
    }

    void stop() override
    {
        m_notifier.reset();
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

    bool isListening() const override { return m_display != nullptr; }
    PermissionReading reading() const override { return Permissions::readInputMonitoring(); }

private:
    void readEvents()
    {
        // Our own connection: nothing else reads it, so everything pending is ours to handle.
        while (m_display && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_opcode ||
                !XGetEventData(m_display, cookie))
                continue;
            const bool pressed = cookie->evtype == XI_RawKeyPress;
            const bool released = cookie->evtype == XI_RawKeyRelease;
            const auto keycode = quint32(static_cast<XIRawEvent*>(cookie->data)->detail);
            XFreeEventData(m_display, cookie);
            if ((!pressed && !released) || m_ownKeys.takeIfOwn({keycode, pressed}))
                continue;
            // Modifier keys sit at the same place in every layout group, so group 0 names them.
            const KeySym keysym = XkbKeycodeToKeysym(m_display, KeyCode(keycode), 0, 0);
            emit keyChanged(keycode, roleOf(keysym), pressed);
        }
    }

    // The paste's keys reached the server before this round trip returns, and so reach this connection
    // before its reply: all of them are read here, while they are still known as ours.
    void catchUp()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        readEvents();
    }

    OwnKeyEvents& m_ownKeys;
    Display* m_display = nullptr;
    int m_opcode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<HotkeySource> HotkeySource::createX11(OwnKeyEvents& ownKeys)
{
    return std::make_unique<X11HotkeySource>(ownKeys);
}
