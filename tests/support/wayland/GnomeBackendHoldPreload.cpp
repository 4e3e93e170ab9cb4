// Loaded into the desktop portal's GNOME backend (LD_PRELOAD) by PortalBackendHold. The backend passes each
// key of a remote-desktop session on to mutter through a GDBus proxy, a call that goes out at once; here
// the backend's main loop stops first, as a stalled backend's does: MURLOWE_TEST_BACKEND_PRESS_HOLD_MS
// before it passes on the press of a key that repeats, and MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS before
// the first release of that key after it, once the press has gone. Every other call, and every other
// process, is left alone. Each release held adds a line to the file MURLOWE_TEST_BACKEND_HOLD_LOG names.
#include "Murlowe/platform/EvdevKeys.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>

namespace {

using ProxyCall = void (*)(GDBusProxy*, const gchar*, GVariant*, GDBusCallFlags, gint, GCancellable*,
                           GAsyncReadyCallback, gpointer);

enum class Key { other, press, release };

gulong milliseconds(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? std::strtoul(value, nullptr, 10) : 0;
}

bool inTheBackend()
{
    return std::strcmp(program_invocation_short_name, "xdg-desktop-portal-gnome") == 0;
}

// Which of its held keys this call moves: a press of a key that repeats, or the first release after it.
Key keyOf(const gchar* method, GVariant* parameters)
{
    static std::set<guint32> down;
    if (std::strcmp(method, "NotifyKeyboardKeycode") != 0 || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ub)")))
        return Key::other;
    GVariant* keycodeValue = g_variant_get_child_value(parameters, 0);
    GVariant* stateValue = g_variant_get_child_value(parameters, 1);
    const guint32 keycode = g_variant_get_uint32(keycodeValue);
    const bool pressed = g_variant_get_boolean(stateValue);
    g_variant_unref(stateValue);
    g_variant_unref(keycodeValue);
    if (EvdevKeys::isModifier(int(keycode)))
        return Key::other;
    if (pressed) {
        down.insert(keycode);
        return Key::press;
    }
    return down.erase(keycode) > 0 ? Key::release : Key::other;
}

void noteRelease(gulong heldMs)
{
    const char* path = std::getenv("MURLOWE_TEST_BACKEND_HOLD_LOG");
    if (!path)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "release held %lu ms\n", heldMs);
        std::fclose(log);
    }
}

} // namespace

extern "C" void g_dbus_proxy_call(GDBusProxy* proxy, const gchar* method, GVariant* parameters,
                                  GDBusCallFlags flags, gint timeoutMs, GCancellable* cancellable,
                                  GAsyncReadyCallback callback, gpointer data)
{
    static const auto call = reinterpret_cast<ProxyCall>(dlsym(RTLD_NEXT, "g_dbus_proxy_call"));
    static const gulong pressHeldMs = milliseconds("MURLOWE_TEST_BACKEND_PRESS_HOLD_MS");
    static const gulong releaseHeldMs = milliseconds("MURLOWE_TEST_BACKEND_RELEASE_HOLD_MS");
    switch (inTheBackend() ? keyOf(method, parameters) : Key::other) {
    case Key::press:
        g_usleep(pressHeldMs * 1000);
        break;
    case Key::release:
        g_usleep(releaseHeldMs * 1000);
        noteRelease(releaseHeldMs);
        break;
    case Key::other:
        break;
    }
    call(proxy, method, parameters, flags, timeoutMs, cancellable, callback, data);
}
