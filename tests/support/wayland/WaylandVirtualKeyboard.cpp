/*
 * Builds a US keymap with xkbcommon and gives its text to the program's own WaylandKeyboard, which
 * does the typing; failures of either come out through missing().
 */
#include "tests/support/wayland/WaylandVirtualKeyboard.h"

#include <cstdlib>
#include <xkbcommon/xkbcommon.h>

namespace {

// The text of the US layout as xkeyboard-config builds it; empty where it cannot.
QByteArray usKeymap()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap =
        context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    QByteArray text;
    if (keymap) {
        // The string is allocated for the caller, who frees it; QByteArray has taken a copy by
        // then.
        char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = written;
        std::free(written);
    }
    // Both unref calls accept null, so a failed context or keymap needs no branch of its own and
    // leaves the text empty.
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return text;
}

} // namespace

WaylandVirtualKeyboard::WaylandVirtualKeyboard(QObject* parent) : QObject(parent), m_keyboard(usKeymap()) {}

QString WaylandVirtualKeyboard::missing() const
{
    return m_keyboard.missing();
}

void WaylandVirtualKeyboard::key(quint32 evdevKeycode, bool pressed)
{
    m_keyboard.key(evdevKeycode, pressed);
    // Sent after each key, so that a press and its release go out one by one in the order of the
    // calls.
    m_keyboard.send();
}
