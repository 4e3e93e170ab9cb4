#include "tests/support/wayland/WaylandVirtualKeyboard.h"

#include "Murlowe/platform/WaylandSeat.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QDateTime>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

WaylandVirtualKeyboard::WaylandVirtualKeyboard(QObject* parent)
    : QObject(parent), m_seat(std::make_unique<WaylandSeat>(std::initializer_list<const wl_interface*>{
                           &zwp_virtual_keyboard_manager_v1_interface}))
{
    if (!m_seat->failure().isEmpty())
        return;
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        m_seat->global<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface),
        m_seat->seat());
    if (!sendKeymap()) {
        m_missing = QStringLiteral("xkbcommon made no US keymap");
        return;
    }
    // A compositor that refuses virtual keyboards ends the connection with a protocol error.
    m_seat->roundtrip();
    m_startMs = QDateTime::currentMSecsSinceEpoch();
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard()
{
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

QString WaylandVirtualKeyboard::missing() const
{
    return m_seat->failure().isEmpty() ? m_missing : m_seat->failure();
}

bool WaylandVirtualKeyboard::sendKeymap()
{
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    m_keymap =
        m_context ? xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!m_keymap)
        return false;
    m_state = xkb_state_new(m_keymap);
    // The keymap goes to the compositor as a file it maps.
    char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("murlowe-test-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (written)
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(size));
    if (fd >= 0)
        close(fd);
    return written;
}

void WaylandVirtualKeyboard::key(quint32 evdevKeycode, bool pressed)
{
    if (!missing().isEmpty())
        return;
    const auto time = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch() - m_startMs);
    zwp_virtual_keyboard_v1_key(m_keyboard, time, evdevKeycode,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb numbers keys 8 above evdev.
    const xkb_state_component changed =
        xkb_state_update_key(m_state, evdevKeycode + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed & (XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE)) {
        zwp_virtual_keyboard_v1_modifiers(m_keyboard,
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    m_seat->flush();
}
