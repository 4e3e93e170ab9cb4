#include "tests/support/wayland/WaylandVirtualKeyboard.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

struct WaylandVirtualKeyboard::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    QElapsedTimer clock;

    ~Connection()
    {
        notifier.reset();
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<Connection*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat)
            self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    static void globalRemoved(void*, wl_registry*, uint32_t) {}

    // The keymap goes to the compositor as a file it maps.
    bool sendKeymap()
    {
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        if (!keymap)
            return false;
        state = xkb_state_new(keymap);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("murlowe-test-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
        std::free(text);
        if (written)
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<uint32_t>(size));
        if (fd >= 0)
            close(fd);
        return written;
    }
};

WaylandVirtualKeyboard::WaylandVirtualKeyboard(QObject* parent)
    : QObject(parent), m_connection(std::make_unique<Connection>())
{
    Connection& c = *m_connection;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        m_missing = QStringLiteral("no Wayland display (tools/test-env --wayland starts one)");
        return;
    }
    c.display = wl_display_connect(nullptr);
    if (!c.display) {
        m_missing = QStringLiteral("the Wayland display %1 does not answer")
                        .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        return;
    }
    static const wl_registry_listener registryListener{&Connection::global, &Connection::globalRemoved};
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &registryListener, &c);
    wl_display_roundtrip(c.display);
    if (!c.seat || !c.manager) {
        m_missing = QStringLiteral("the compositor has no seat or no virtual-keyboard interface");
        return;
    }
    c.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c.manager, c.seat);
    if (!c.sendKeymap()) {
        m_missing = QStringLiteral("xkbcommon made no US keymap");
        return;
    }
    // A compositor that refuses virtual keyboards ends the connection with a protocol error.
    if (wl_display_roundtrip(c.display) < 0) {
        m_missing = QStringLiteral("the compositor refused a virtual keyboard (error %1)")
                        .arg(wl_display_get_error(c.display));
        return;
    }
    c.clock.start();
    c.notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(c.display), QSocketNotifier::Read);
    connect(c.notifier.get(), &QSocketNotifier::activated, this, &WaylandVirtualKeyboard::read);
}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() = default;

void WaylandVirtualKeyboard::key(quint32 evdevKeycode, bool pressed)
{
    Connection& c = *m_connection;
    if (!m_missing.isEmpty())
        return;
    const auto time = static_cast<uint32_t>(c.clock.elapsed());
    zwp_virtual_keyboard_v1_key(c.keyboard, time, evdevKeycode,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb numbers keys 8 above evdev.
    const xkb_state_component changed =
        xkb_state_update_key(c.state, evdevKeycode + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed & (XKB_STATE_MODS_EFFECTIVE | XKB_STATE_LAYOUT_EFFECTIVE)) {
        zwp_virtual_keyboard_v1_modifiers(c.keyboard,
                                          xkb_state_serialize_mods(c.state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(c.state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(c.state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(c.state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    wl_display_flush(c.display);
}

void WaylandVirtualKeyboard::read()
{
    if (wl_display_dispatch(m_connection->display) < 0) {
        m_connection->notifier->setEnabled(false);
        m_missing = QStringLiteral("the Wayland connection ended (error %1)")
                        .arg(wl_display_get_error(m_connection->display));
    }
}
