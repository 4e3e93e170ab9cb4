// Loaded into the desktop portal's KDE backend (LD_PRELOAD) by PortalBackendHold. The backend passes each
// key of a remote-desktop session on to KWin through KWin's fake-input protocol, a Wayland request sent
// with the next flush; here the backend's main loop stops first, as a stalled backend's does
// (BackendKeyHold), a release only once the press has reached KWin. Every other request, and every other
// process, is left alone.
#include "tests/support/wayland/BackendKeyHold.h"

#include <cstring>
#include <dlfcn.h>
#include <wayland-client-core.h>

namespace {

using BackendKeyHold::Key;

// org_kde_kwin_fake_input.keyboard_key(button, state), the protocol's eleventh request.
constexpr uint32_t kKeyboardKey = 10;

using MarshalArray = wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t,
                                   wl_argument*);
using Connect = wl_display* (*)(const char*);

// The backend's connection to KWin, through which the press goes out before a release is held.
wl_display* g_display = nullptr;

Key keyOf(wl_proxy* proxy, uint32_t opcode, const wl_argument* arguments)
{
    if (opcode != kKeyboardKey || std::strcmp(wl_proxy_get_class(proxy), "org_kde_kwin_fake_input") != 0)
        return Key::other;
    return BackendKeyHold::moved(arguments[0].u, arguments[1].u != 0);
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
    if (BackendKeyHold::inBackend("xdg-desktop-portal-kde")) {
        const Key key = keyOf(proxy, opcode, arguments);
        if (key == Key::release && g_display)
            wl_display_flush(g_display);
        BackendKeyHold::hold(key);
    }
    return marshal(proxy, opcode, interface, version, flags, arguments);
}
