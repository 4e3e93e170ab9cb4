/*
 * Sets up a virtual keyboard on a compositor connection of its own and turns evdev keys into
 * protocol requests. The constructor does all the setup; a step that fails leaves a reason in
 * missing(), which then stops key() and send(). key() only queues requests, and the roundtrip in
 * send() delivers them. A local xkb state is fed the same keys, since the modifier masks sent
 * along are read from it.
 */
#include "Murlowe/platform/WaylandKeyboard.h"

#include "Murlowe/platform/WaylandSeat.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

WaylandKeyboard::WaylandKeyboard(const QByteArray& keymap)
    : m_seat(std::make_unique<WaylandSeat>(
          std::initializer_list<const wl_interface*>{&zwp_virtual_keyboard_manager_v1_interface}))
{
    // Without the seat and the manager there is nothing to make a keyboard from: m_keyboard and
    // the xkb pointers stay null, and the destructor copes with that.
    if (!m_seat->failure().isEmpty())
        return;
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        m_seat->global<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface),
        m_seat->seat());
    if (!uploadKeymap(keymap))
        return;
    // A compositor that refuses virtual keyboards ends the connection with a protocol error.
    m_seat->roundtrip();
}

WaylandKeyboard::~WaylandKeyboard()
{
    // This body runs before the members are destroyed, so the connection that the keyboard's proxy
    // belongs to is still open.
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

QString WaylandKeyboard::missing() const
{
    return m_seat->failure().isEmpty() ? m_missing : m_seat->failure();
}

bool WaylandKeyboard::uploadKeymap(const QByteArray& keymap)
{
    // The keymap text has to be complete in itself: without the default include paths, xkbcommon
    // does not look in the system's directories for files it names.
    m_context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    m_keymap = m_context ? xkb_keymap_new_from_buffer(m_context, keymap.constData(), size_t(keymap.size()),
                                                      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                         : nullptr;
    if (!m_keymap) {
        m_missing = QStringLiteral("xkbcommon cannot read the keymap");
        return false;
    }
    m_state = xkb_state_new(m_keymap);
    // The compositor maps the keymap from a file; it must end in a NUL.
    const qsizetype size = keymap.size() + 1;
    const int fd = memfd_create("murlowe-keymap", MFD_CLOEXEC);
    // A keymap of 1000 bytes is written and announced as 1001. A short write counts as a failure,
    // because the announced size would then reach past the end of the file.
    const bool written = fd >= 0 && write(fd, keymap.constData(), size_t(size)) == ssize_t(size);
    if (written)
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
    else
        m_missing = QStringLiteral("the keymap could not be written to a memory file");
    // libwayland duplicates the descriptor when it queues the request, so this one can be closed
    // before anything is sent.
    if (fd >= 0)
        close(fd);
    return written;
}

void WaylandKeyboard::key(quint32 evdevKeycode, bool pressed)
{
    if (!missing().isEmpty())
        return;
    // Event times have no fixed starting point, so milliseconds since construction serve; cut to
    // 32 bits, they wrap after about 49 days.
    const auto time =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    zwp_virtual_keyboard_v1_key(m_keyboard, uint32_t(time.count()), evdevKeycode,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb numbers keys 8 above evdev.
    const xkb_state_component changed =
        xkb_state_update_key(m_state, evdevKeycode + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // A plain letter changes neither part, so its key request goes alone. Pressing Shift changes
    // the effective modifiers, and the new masks follow at once, ahead of the next key.
    if (changed & (XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE)) {
        zwp_virtual_keyboard_v1_modifiers(m_keyboard,
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
}

bool WaylandKeyboard::send()
{
    return missing().isEmpty() && m_seat->roundtrip();
}
