#include "tests/support/wayland/GnomeConsentDialog.h"

#include "tests/support/AccessibleProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <algorithm>
#include <optional>

namespace {

// The portal's GNOME backend, which shows the dialog.
const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");
const QString kSwitch = QStringLiteral("Allow remote interaction");
// How long a turned switch may take to enable Share.
constexpr int kSwitchTakesMs = 2000;

} // namespace

bool GnomeConsentDialog::share(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto pid = QDBusConnection::sessionBus().interface()->servicePid(kBackend);
    if (!pid.isValid()) {
        m_why = QStringLiteral("the portal's GNOME backend is not on the bus: ") + pid.error().message();
        return false;
    }
    AccessibleProgram dialog(qint64(pid.value()), AccessibleProgram::Toolkit::gtk4);
    // GTK names the button by its mnemonic and its label ("_Share Share"); it is enabled once the
    // switch is on. A switch turned just as the dialog appears may not take: it is turned again
    // while Share stays disabled.
    const auto shareEnabled = [](const AccessibleProgram::Node& node) {
        return node.role == u"button" && node.name.endsWith(QStringLiteral("Share")) && node.enabled;
    };
    std::optional<AccessibleProgram::Node> shareButton;
    while (!shareButton && !deadline.hasExpired()) {
        const auto allow = dialog.waitFor(
            [](const AccessibleProgram::Node& node) {
                return node.role == u"switch" && node.name == kSwitch;
            },
            int(deadline.remainingTime()));
        if (!allow || !dialog.press(*allow)) {
            m_why = QStringLiteral("no switch \"%1\" to turn on:\n%2").arg(kSwitch, dialog.describe());
            return false;
        }
        shareButton =
            dialog.waitFor(shareEnabled, int(std::min<qint64>(kSwitchTakesMs, deadline.remainingTime())));
    }
    if (!shareButton || !dialog.press(*shareButton)) {
        m_why = QStringLiteral("no enabled \"Share\" button:\n") + dialog.describe();
        return false;
    }
    ++m_answered;
    return true;
}
