#include "Murlowe/platform/KeyInjector.h"

#include <optional>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

bool isModifierKeysym(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
        return true;
    default:
        return false;
    }
}

class X11KeyInjector final : public KeyInjector {
public:
    ~X11KeyInjector() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool isAvailable() override { return connection() != nullptr; }

    bool pastePressed() override
    {
        Display* display = connection();
        if (!display)
            return false;
        const std::optional<KeyCode> v = keycodeOfV(display);
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        if (!v || control == 0)
            return false;

        // The hotkey's modifiers may still be down; with them the focused window would read
        // Alt+Super+Control+V, so they are let go first.
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (int keycode = 8; keycode < 256; ++keycode) {
            const bool down = (keys[keycode / 8] >> (keycode % 8)) & 1;
            if (down && isModifierKeysym(XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0)))
                XTestFakeKeyEvent(display, unsigned(keycode), False, CurrentTime);
        }
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, *v, True, CurrentTime);
        XTestFakeKeyEvent(display, *v, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XSync(display, False);
        return true;
    }

private:
    Display* connection()
    {
        if (!m_display) {
            Display* display = XOpenDisplay(nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
                XCloseDisplay(display);
                display = nullptr;
            }
            m_display = display;
        }
        return m_display;
    }

    static std::optional<KeyCode> keycodeOfV(Display* display)
    {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        std::vector<int> groups{state.group};
        for (int group = 0; group < XkbNumKbdGroups; ++group)
            if (group != state.group)
                groups.push_back(group);
        for (const int group : groups)
            for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode)
                if (XkbKeycodeToKeysym(display, KeyCode(keycode), group, 0) == XK_v)
                    return KeyCode(keycode);
        return std::nullopt;
    }

    Display* m_display = nullptr;
};

} // namespace

std::unique_ptr<KeyInjector> KeyInjector::createX11()
{
    return std::make_unique<X11KeyInjector>();
}
