#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class WaylandSeat;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

// The session's toplevel windows as a wlroots compositor lists them to every client through its
// foreign-toplevel interface (zwlr_foreign_toplevel_manager_v1), native and XWayland alike, on a
// connection of its own (WaylandSeat): which one is activated, and its app_id. A Wayland window's
// app_id is otherwise known only to the compositor.
class WaylandToplevels {
public:
    WaylandToplevels();
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    // Why the windows cannot be told (no Wayland display, no foreign-toplevel interface, the
    // connection ended), or empty.
    QString missing() const;

    // The app_id of the window the compositor has activated, as of now: the compositor is asked.
    // None where no window is activated or its state cannot be read.
    std::optional<QString> activatedAppId();

private:
    struct Toplevel;

    static void announced(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                          zwlr_foreign_toplevel_handle_v1* handle);
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager);

    std::unique_ptr<WaylandSeat> m_seat;
    bool m_finished = false;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels;
};
