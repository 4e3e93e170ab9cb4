// Loaded into the desktop portal's KDE backend (LD_PRELOAD) by the backend hold: the backend passes each
// key of a remote-desktop session on to KWin through KWin's fake-input protocol, a Wayland request; here
// the first release of a key that repeats, after its press, waits first with the press flushed to KWin, as
// if the backend had stalled right between that key's press and its release. Every other request, and
// every other process, is left alone. Each wait adds a line to the file MURLOWE_TEST_BACKEND_HOLD_LOG names.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/input-event-codes.h>
#include <set>
#include <unistd.h>
#include <wayland-client-core.h>

namespace {

// org_kde_kwin_fake_input.keyboard_key(button, state), the protocol's eleventh request.
constexpr uint32_t kKeyboardKey = 10;

using MarshalArray = wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t,
                                   wl_argument*);
using Connect = wl_display* (*)(const char*);

wl_display* g_display = nullptr;

bool inTheBackend()
{
    return std::strcmp(program_invocation_short_name, "xdg-desktop-portal-kde") == 0;
}

bool isModifier(uint32_t keycode)
{
    switch (keycode) {
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
        return true;
    default:
        return false;
    }
}

// Whether this request lets go of a key whose press went out before it: it waits.
bool holdsUp(wl_proxy* proxy, uint32_t opcode, const wl_argument* arguments)
{
    static std::set<uint32_t> down;
    if (opcode != kKeyboardKey || std::strcmp(wl_proxy_get_class(proxy), "org_kde_kwin_fake_input") != 0)
        return false;
    const uint32_t keycode = arguments[0].u;
    const bool pressed = arguments[1].u != 0;
    if (isModifier(keycode))
        return false;
    if (pressed) {
        down.insert(keycode);
        return false;
    }
    return down.erase(keycode) > 0;
}

void note(unsigned heldMs)
{
    const char* path = std::getenv("MURLOWE_TEST_BACKEND_HOLD_LOG");
    if (!path)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "held %u ms\n", heldMs);
        std::fclose(log);
    }
}

} // namespace

// The backend's one connection, to flush the press before the wait.
extern "C" wl_display* wl_display_connect(const char* name)
{
    static const auto connect = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "wl_display_connect"));
    wl_display* display = connect(name);
    if (!g_display)
        g_display = display;
    return display;
}

extern "C" wl_proxy* wl_proxy_marshal_array_flags(wl_proxy* proxy, uint32_t opcode,
                                                  const wl_interface* interface, uint32_t version,
                                                  uint32_t flags, wl_argument* arguments)
{
    static const auto marshal =
        reinterpret_cast<MarshalArray>(dlsym(RTLD_NEXT, "wl_proxy_marshal_array_flags"));
    static const unsigned heldMs = [] {
        const char* value = std::getenv("MURLOWE_TEST_BACKEND_HOLD_MS");
        return value ? unsigned(std::strtoul(value, nullptr, 10)) : 0U;
    }();
    if (heldMs > 0 && inTheBackend() && holdsUp(proxy, opcode, arguments)) {
        // The press reaches KWin now; then the backend's main loop stops here, as a stalled backend's does.
        if (g_display)
            wl_display_flush(g_display);
        usleep(heldMs * 1000);
        note(heldMs);
    }
    return marshal(proxy, opcode, interface, version, flags, arguments);
}
