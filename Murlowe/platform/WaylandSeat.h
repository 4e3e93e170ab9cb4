#pragma once

#include <QHash>
#include <QString>
#include <initializer_list>
#include <memory>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;
class QSocketNotifier;

// A client connection of its own to the compositor that WAYLAND_DISPLAY names, with its seat and the
// globals asked for bound; the compositor's events are read from the event loop of the thread that
// made it, whichever window has the focus. Qt's own connection is not used: the program may run on
// XWayland, where it has none.
class WaylandSeat {
public:
    // Binds the seat and each of `globals` (version 1); failure() says what is missing.
    explicit WaylandSeat(std::initializer_list<const wl_interface*> globals);
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    // Why the connection or a global is not there, or empty.
    QString failure() const { return m_failure; }

    wl_display* display() const { return m_display; }
    wl_seat* seat() const { return m_seat; }
    // The bound proxy of a global asked for.
    template <typename Proxy> Proxy* global(const wl_interface& interface) const
    {
        return static_cast<Proxy*>(m_globals.value(&interface));
    }
    // Sends what is queued and waits until the compositor has handled it; false once the connection
    // ended (a protocol error), with the reason in failure().
    bool roundtrip();
    void flush();

private:
    static void announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t version);
    static void removed(void* data, wl_registry* registry, uint32_t name);
    void read();
    void ended();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    QHash<const wl_interface*, void*> m_globals;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_failure;
};
