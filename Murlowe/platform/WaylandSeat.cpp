/*
 * Connects to the compositor, binds a seat and the requested globals, then hands incoming events
 * to their listeners from Qt's event loop. The constructor's roundtrip lets announced() fill
 * m_seat and m_globals, and whatever is still null afterwards becomes the failure. The socket
 * notifier is made only once everything was found. From then on events are dispatched by
 * roundtrip() or, when the socket has data, by read(); both turn a connection error over to
 * ended().
 */
#include "Murlowe/platform/WaylandSeat.h"

#include <QSocketNotifier>
#include <cstring>
#include <wayland-client.h>

WaylandSeat::WaylandSeat(std::initializer_list<const wl_interface*> globals)
{
    // A null value marks a global still awaited: announced() fills it in, and the check after the
    // roundtrip looks for those left over.
    for (const wl_interface* interface : globals)
        m_globals.insert(interface, nullptr);
    // With the variable unset, libwayland would try the name wayland-0 instead of failing.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        m_failure = QStringLiteral("no Wayland display (WAYLAND_DISPLAY is empty)");
        return;
    }
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        m_failure = QStringLiteral("the Wayland display %1 does not answer")
                        .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        return;
    }
    static const wl_registry_listener listener{&WaylandSeat::announced, &WaylandSeat::removed};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // The compositor announces its globals in answer to the registry request, so those it has now
    // have passed through announced() when this returns.
    if (!roundtrip())
        return;
    if (!m_seat) {
        m_failure = QStringLiteral("the compositor has no seat");
        return;
    }
    for (auto it = m_globals.cbegin(); it != m_globals.cend(); ++it) {
        if (!it.value()) {
            m_failure = QStringLiteral("the compositor does not offer %1").arg(QLatin1String(it.key()->name));
            return;
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { read(); });
}

WaylandSeat::~WaylandSeat()
{
    // The notifier watches the display's socket, so it goes before the disconnect closes it. The
    // proxies belong to the display and go before it too.
    m_notifier.reset();
    // The proxies are stored untyped, so the generic call frees them. It sends no request; the
    // disconnect ends the compositor's side.
    for (void* proxy : std::as_const(m_globals)) {
        if (proxy)
            wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    }
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandSeat::announced(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* self = static_cast<WaylandSeat*>(data);
    // The first seat announced is kept. In the same way, a second global of a requested interface
    // finds its value already set and is passed over.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
        self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        return;
    }
    for (auto it = self->m_globals.begin(); it != self->m_globals.end(); ++it) {
        if (!it.value() && std::strcmp(interface, it.key()->name) == 0)
            it.value() = wl_registry_bind(registry, name, it.key(), 1);
    }
}

// A withdrawn global leaves its proxy bound until the destructor.
void WaylandSeat::removed(void*, wl_registry*, uint32_t) {}

bool WaylandSeat::roundtrip()
{
    if (m_display && wl_display_roundtrip(m_display) >= 0)
        return true;
    ended();
    return false;
}

void WaylandSeat::flush()
{
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandSeat::read()
{
    // Only read once nothing is left queued: events already read by a roundtrip would otherwise wait
    // for more to arrive on the socket.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) {
            ended();
            return;
        }
    }
    // A successful wl_display_prepare_read has to be followed by a read or a cancel. Reading only
    // queues the events; the dispatch after it calls the listeners.
    if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) {
        ended();
        return;
    }
    // What the handlers asked for (a source let go) goes out before the loop sleeps again.
    wl_display_flush(m_display);
}

void WaylandSeat::ended()
{
    // A closed socket stays readable: the notifier would fire without end.
    if (m_notifier)
        m_notifier->setEnabled(false);
    // A display's error is final in libwayland: later roundtrips on this connection fail as well.
    m_failure = QStringLiteral("the compositor ended the connection (error %1)")
                    .arg(m_display ? wl_display_get_error(m_display) : -1);
}
