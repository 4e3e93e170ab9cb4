#include "Murlowe/platform/Clipboard.h"

#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/WaylandSelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Whether the owner of the X selection `name` is a window of this process's X connection. Qt
// believes it owns a selection even where the X server refused it (an owner with a later time
// stamp): the server is asked.
bool ownsXSelection(const char* name)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    free(atom);
    if (!owner)
        return true;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool ours =
        owner->owner != XCB_NONE && (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
    free(owner);
    return ours;
}

class SystemClipboard final : public Clipboard {
public:
    explicit SystemClipboard(std::unique_ptr<WaylandSelection> wayland) : m_wayland(std::move(wayland))
    {
        keepWaylandSelectionWhileReachable();
    }

    bool setText(const QString& text) override
    {
        // Where the compositor's clipboard can be set, it alone is: its XWayland bridge takes the X
        // clipboard and serves X clients from it. An X clipboard set beside it from the same process
        // races the bridge, which then serves X clients nothing.
        if (m_wayland) {
            m_wayland->setText(text);
            keepWaylandSelectionWhileReachable();
            if (m_wayland)
                return m_wayland->holdsText();
        }
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        return ownsXSelection("CLIPBOARD");
    }

    bool holdsText() override { return m_wayland ? m_wayland->holdsText() : ownsXSelection("CLIPBOARD"); }

    bool setSelectionText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            return true;
        clipboard->setText(text, QClipboard::Selection);
        return holdsSelectionText();
    }

    bool holdsSelectionText() override { return ownsXSelection("PRIMARY"); }

private:
    void keepWaylandSelectionWhileReachable()
    {
        if (!m_wayland || m_wayland->missing().isEmpty())
            return;
        SystemLog::warning(QStringLiteral("Murlowe: Clipboard: only the X clipboard is set (%1); native "
                                          "Wayland applications may not see the dictated text")
                               .arg(m_wayland->missing()));
        m_wayland.reset();
    }

    std::unique_ptr<WaylandSelection> m_wayland;
};

} // namespace

std::unique_ptr<Clipboard> Clipboard::createSystem()
{
    return std::make_unique<SystemClipboard>(
        Permissions::isWaylandSession() ? std::make_unique<WaylandSelection>() : nullptr);
}
