/*
 * Looks through the components of the shortcut daemon for the first one that lists the action, and
 * gives that action a single key combination. Each step is a blocking D-Bus call, and `why` is
 * written only on failure.
 */
#include "tests/support/wayland/PlasmaShortcutSettings.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.kde.kglobalaccel");
} // namespace

bool PlasmaShortcutSettings::bind(const QString& action, int qtKeys, QString& why)
{
    QDBusInterface daemon(kService, QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"));
    const QDBusReply<QList<QDBusObjectPath>> components = daemon.call(QStringLiteral("allComponents"));
    if (!components.isValid()) {
        why = QStringLiteral("the shortcut daemon does not answer: ") + components.error().message();
        return false;
    }
    for (const QDBusObjectPath& path : components.value()) {
        QDBusInterface component(kService, path.path(), QStringLiteral("org.kde.kglobalaccel.Component"));
        const QDBusReply<QStringList> names = component.call(QStringLiteral("shortcutNames"));
        // A component that does not answer is passed over like one without the action, so it
        // cannot stop the search.
        if (!names.isValid() || !names.value().contains(action))
            continue;
        const QString set = component.property("uniqueName").toString();
        // The daemon identifies an action by four strings: the unique names of component and
        // action, then their display names. The unique names serve for both here.
        const QDBusMessage answer =
            daemon.call(QStringLiteral("setForeignShortcut"), QStringList{set, action, set, action},
                        QVariant::fromValue(QList<int>{qtKeys}));
        if (answer.type() == QDBusMessage::ErrorMessage) {
            why = answer.errorMessage();
            return false;
        }
        return true;
    }
    why = QStringLiteral("no set of shortcuts holds \"%1\"").arg(action);
    return false;
}
