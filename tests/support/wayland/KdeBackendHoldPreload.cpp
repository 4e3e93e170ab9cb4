// Loaded into the desktop portal's KDE backend (LD_PRELOAD) by PortalBackendHold. The backend passes each
// key of a remote-desktop session on to KWin through KWin's fake-input protocol, a Wayland request sent
// with the next flush; here the backend's main loop stops first, as a stalled backend's does:
// MURLOWE_TEST_BACKEND_PRESS_HOLD_MS before it passes on the press of a key that repeats, and
// MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS before the first release of that key after it, once the press has
// reached KWin. Every other request, and every other process, is left alone. Each release held adds a line
// to the file MURLOWE_TEST_BACKEND_HOLD_LOG names.
#include "Murlowe/platform/EvdevKeys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <unistd.h>
#include <wayland-client-core.h>

namespace {

// org_kde_kwin_fake_input.keyboard_key(button, state), the protocol's eleventh request.
constexpr uint32_t kKeyboardKey = 10;

using MarshalArray = wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t,
                                   wl_argument*);
using Connect = wl_display* (*)(const char*);

enum class Key { other, press, release };

// The backend's connection to KWin, through which the press goes out before a release is held.
wl_display* g_display = nullptr;

unsigned milliseconds(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? unsigned(std::strtoul(value, nullptr, 10)) : 0;
}

bool inTheBackend()
{
    return std::strcmp(program_invocation_short_name, "xdg-desktop-portal-kde") == 0;
}

// Which of its held keys this request moves: a press of a key that repeats, or the first release after it.
Key keyOf(wl_proxy* proxy, uint32_t opcode, const wl_argument* arguments)
{
    static std::set<uint32_t> down;
    if (opcode != kKeyboardKey || std::strcmp(wl_proxy_get_class(proxy), "org_kde_kwin_fake_input") != 0)
        return Key::other;
    const uint32_t keycode = arguments[0].u;
    if (EvdevKeys::isModifier(int(keycode)))
        return Key::other;
    if (arguments[1].u != 0) {
        down.insert(keycode);
        return Key::press;
    }
    return down.erase(keycode) > 0 ? Key::release : Key::other;
}

void noteRelease(unsigned heldMs)
{
    const char* path = std::getenv("MURLOWE_TEST_BACKEND_HOLD_LOG");
    if (!path)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "release held %u ms\n", heldMs);
        std::fclose(log);
    }
}

} // namespace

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
    static const unsigned pressHeldMs = milliseconds("MURLOWE_TEST_BACKEND_PRESS_HOLD_MS");
    static const unsigned releaseHeldMs = milliseconds("MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS");
    switch (inTheBackend() ? keyOf(proxy, opcode, arguments) : Key::other) {
    case Key::press:
        usleep(pressHeldMs * 1000);
        break;
    case Key::release:
        if (g_display)
            wl_display_flush(g_display);
        usleep(releaseHeldMs * 1000);
        noteRelease(releaseHeldMs);
        break;
    case Key::other:
        break;
    }
    return marshal(proxy, opcode, interface, version, flags, arguments);
}
