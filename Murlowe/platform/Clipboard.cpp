#include "Murlowe/platform/Clipboard.h"

#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/WaylandSelection.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class SystemClipboard final : public Clipboard {
public:
    explicit SystemClipboard(std::unique_ptr<WaylandSelection> wayland) : m_wayland(std::move(wayland))
    {
        keepWaylandSelectionWhileReachable();
    }

    void setText(const QString& text) override
    {
        // XWayland's applications read the X clipboard; native Wayland ones read the compositor's,
        // which the X one reaches only while an XWayland window has the focus (sway).
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(text, QClipboard::Clipboard);
        if (m_wayland) {
            m_wayland->setText(text);
            keepWaylandSelectionWhileReachable();
        }
    }

    void setSelectionText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection())
            clipboard->setText(text, QClipboard::Selection);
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
};

} // namespace

std::unique_ptr<Clipboard> Clipboard::createSystem()
{
    return std::make_unique<SystemClipboard>(
        Permissions::isWaylandSession() ? std::make_unique<WaylandSelection>() : nullptr);
}
