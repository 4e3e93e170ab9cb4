/*
 * Keeps a list of the compositor's open windows, built from its events, and looks up the app_id of
 * the activated one. announced() adds an entry for each new handle and gives the handle a
 * listener. That listener collects properties in the pending fields, copies them at the done event
 * to the fields activatedAppId() reads, and removes the entry when the window closes. Once
 * finished() has been called, missing() gives a reason and activatedAppId() returns nothing.
 */
#include "Murlowe/platform/WaylandToplevels.h"

#include "Murlowe/platform/WaylandSeat.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <wayland-client.h>

// A window's properties arrive one event each and hold together only from its done event on.
struct WaylandToplevels::Toplevel {
    // Destroyed by the closed event or, for a window still listed at the end, by the destructor of
    // WaylandToplevels.
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // The listener receives only the entry, and needs this to reach the list when the window
    // closes.
    WaylandToplevels* owner = nullptr;
    QString appId;
    bool activated = false;
    // The pending values outlast a done event, so an update that brings only a new state copies
    // the earlier app_id again.
    QString pendingAppId;
    bool pendingActivated = false;
};

WaylandToplevels::WaylandToplevels()
    : m_seat(std::make_unique<WaylandSeat>(
          std::initializer_list<const wl_interface*>{&zwlr_foreign_toplevel_manager_v1_interface}))
{
    if (!m_seat->failure().isEmpty())
        return;
    static const zwlr_foreign_toplevel_manager_v1_listener listener{&WaylandToplevels::announced,
                                                                    &WaylandToplevels::finished};
    // libwayland drops events of a proxy that has no listener, so this has to come before the
    // roundtrip that dispatches the first windows.
    zwlr_foreign_toplevel_manager_v1_add_listener(
        m_seat->global<zwlr_foreign_toplevel_manager_v1>(zwlr_foreign_toplevel_manager_v1_interface),
        &listener, this);
    // The windows open now are announced in answer to the binding; each one's first state follows.
    m_seat->roundtrip();
}

WaylandToplevels::~WaylandToplevels()
{
    // The handles go while m_seat still holds the connection open; the manager's proxy is freed by
    // WaylandSeat.
    for (const auto& toplevel : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
}

QString WaylandToplevels::missing() const
{
    if (!m_seat->failure().isEmpty())
        return m_seat->failure();
    if (m_finished)
        return QStringLiteral("the compositor stopped listing its windows");
    return {};
}

std::optional<QString> WaylandToplevels::activatedAppId()
{
    // A window activated a moment ago has its state event on the way: the roundtrip reads it.
    if (!missing().isEmpty() || !m_seat->roundtrip())
        return std::nullopt;
    const auto activated = std::find_if(m_toplevels.cbegin(), m_toplevels.cend(),
                                        [](const auto& toplevel) { return toplevel->activated; });
    if (activated == m_toplevels.cend())
        return std::nullopt;
    // An activated window that has sent no app_id gives an empty string, which differs from the
    // nullopt for no activated window.
    return (*activated)->appId;
}

void WaylandToplevels::announced(void* data, zwlr_foreign_toplevel_manager_v1*,
                                 zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<WaylandToplevels*>(data);
    auto added = std::make_unique<Toplevel>();
    added->handle = handle;
    added->owner = self;
    // One listener serves all windows, since the data pointer tells them apart. The handlers stand
    // in the protocol's order: title, app_id, output enter, output leave, state, done, closed.
    static const zwlr_foreign_toplevel_handle_v1_listener listener{
        [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
        [](void* window, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
            static_cast<Toplevel*>(window)->pendingAppId = QString::fromUtf8(appId);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void* window, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            auto* toplevel = static_cast<Toplevel*>(window);
            // Each state event carries the whole set, so a state that is absent no longer holds:
            // an empty array after one with the activated state turns the flag off.
            toplevel->pendingActivated = false;
            const auto* state = static_cast<const uint32_t*>(states->data);
            // The array's size is in bytes: 8 bytes hold two 32-bit states.
            for (size_t i = 0; i < states->size / sizeof *state; ++i) {
                if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                    toplevel->pendingActivated = true;
            }
        },
        [](void* window, zwlr_foreign_toplevel_handle_v1*) {
            auto* toplevel = static_cast<Toplevel*>(window);
            toplevel->appId = toplevel->pendingAppId;
            toplevel->activated = toplevel->pendingActivated;
        },
        [](void* window, zwlr_foreign_toplevel_handle_v1* closed) {
            auto* toplevel = static_cast<Toplevel*>(window);
            auto& toplevels = toplevel->owner->m_toplevels;
            zwlr_foreign_toplevel_handle_v1_destroy(closed);
            // Erasing the entry frees what `toplevel` points to, so nothing may use it afterwards.
            // The list is reached through a reference taken before that.
            toplevels.erase(std::find_if(toplevels.begin(), toplevels.end(),
                                         [toplevel](const auto& open) { return open.get() == toplevel; }));
        }};
    // The listener keeps the entry's address. Entries are allocated one by one, so that address
    // holds when the pointer moves into the vector and when the vector grows.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, added.get());
    self->m_toplevels.push_back(std::move(added));
}

void WaylandToplevels::finished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    // Entries already listed stay until their closed event or the destructor.
    static_cast<WaylandToplevels*>(data)->m_finished = true;
}
