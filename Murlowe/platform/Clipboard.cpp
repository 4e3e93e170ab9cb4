#include "Murlowe/platform/Clipboard.h"

#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/WaylandSelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstring>
#include <xcb/xcb.h>

namespace {

enum class Owner { thisProcess, another, nobody };

// Who holds the X selection `name`: a window of this process's X connection, another client's, or none.
// Qt believes it owns a selection even where the X server refused it (an owner with a later time stamp):
// the server is asked. This process where that cannot be told.
Owner ownerOf(const char* name)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return Owner::thisProcess;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return Owner::thisProcess;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    free(atom);
    if (!owner)
        return Owner::thisProcess;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    Owner result = Owner::another;
    if (owner->owner == XCB_NONE)
        result = Owner::nobody;
    else if ((owner->owner & ~setup->resource_id_mask) == setup->resource_id_base)
        result = Owner::thisProcess;
    free(owner);
    return result;
}

bool ownsXSelection(const char* name)
{
    return ownerOf(name) == Owner::thisProcess;
}

class SystemClipboard final : public Clipboard {
public:
    explicit SystemClipboard(std::unique_ptr<WaylandSelection> wayland) : m_wayland(std::move(wayland))
    {
        keepWaylandSelectionWhileReachable();
    }

    bool setText(const QString& text) override
    {
        m_text = text;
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

    bool setSelectionText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            return true;
        m_selectionText = text;
        clipboard->setText(text, QClipboard::Selection);
        return holdsSelectionText();
    }

    bool holdsSelectionText() override { return ownsXSelection("PRIMARY"); }

    Held held(Selection selection, const QString& text) override
    {
        const bool primary = selection == Selection::primary;
        const QString& ours = primary ? m_selectionText : m_text;
        // The compositor's clipboard tells only whether it is still ours.
        if (m_wayland && !primary)
            return !m_wayland->holdsText() ? Held::otherText
                   : ours == text          ? Held::theText
                                           : Held::ourOtherText;
        switch (ownerOf(primary ? "PRIMARY" : "CLIPBOARD")) {
        case Owner::thisProcess:
            return ours == text ? Held::theText : Held::ourOtherText;
        case Owner::nobody:
            return Held::nothing;
        case Owner::another:
            break;
        }
        // A clipboard manager that took the selection over holds a copy of the text it found there; no text
        // at all (a picture, a holder that does not answer) is another program's all the same.
        const QString copy =
            QGuiApplication::clipboard()->text(primary ? QClipboard::Selection : QClipboard::Clipboard);
        if (copy.isEmpty())
            return Held::otherText;
        return copy == text ? Held::theText : copy == ours ? Held::ourOtherText : Held::otherText;
    }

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
    // What setText and setSelectionText last put there.
    QString m_text;
    QString m_selectionText;
};

} // namespace

std::unique_ptr<Clipboard> Clipboard::createSystem()
{
    return std::make_unique<SystemClipboard>(
        Permissions::isWaylandSession() ? std::make_unique<WaylandSelection>() : nullptr);
}
