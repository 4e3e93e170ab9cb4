// Loaded into the desktop portal's GNOME backend (LD_PRELOAD) by PortalBackendHold. The backend passes each
// key of a remote-desktop session on to mutter through a GDBus proxy, a call that goes out at once; here
// the backend's main loop stops first, as a stalled backend's does (BackendKeyHold). Every other call,
// and every other process, is left alone.
#include "tests/support/wayland/BackendKeyHold.h"

#include <gio/gio.h>

#include <cstring>
#include <dlfcn.h>

namespace {

using BackendKeyHold::Key;
using ProxyCall = void (*)(GDBusProxy*, const gchar*, GVariant*, GDBusCallFlags, gint, GCancellable*,
                           GAsyncReadyCallback, gpointer);

Key keyOf(const gchar* method, GVariant* parameters)
{
    if (std::strcmp(method, "NotifyKeyboardKeycode") != 0 || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ub)")))
        return Key::other;
    GVariant* keycodeValue = g_variant_get_child_value(parameters, 0);
    GVariant* stateValue = g_variant_get_child_value(parameters, 1);
    const guint32 keycode = g_variant_get_uint32(keycodeValue);
    const bool pressed = g_variant_get_boolean(stateValue);
    g_variant_unref(stateValue);
    g_variant_unref(keycodeValue);
    return BackendKeyHold::moved(keycode, pressed);
}

} // namespace

extern "C" void g_dbus_proxy_call(GDBusProxy* proxy, const gchar* method, GVariant* parameters,
                                  GDBusCallFlags flags, gint timeoutMs, GCancellable* cancellable,
                                  GAsyncReadyCallback callback, gpointer data)
{
    static const auto call = reinterpret_cast<ProxyCall>(dlsym(RTLD_NEXT, "g_dbus_proxy_call"));
    if (BackendKeyHold::inBackend("xdg-desktop-portal-gnome"))
        BackendKeyHold::hold(keyOf(method, parameters));
    call(proxy, method, parameters, flags, timeoutMs, cancellable, callback, data);
}
