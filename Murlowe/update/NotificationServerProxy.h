#pragma once

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <functional>
#include <optional>

// The desktop's notification server (org.freedesktop.Notifications) on a bus. Its D-Bus signal
// ActionInvoked arrives as the Qt signal of the same name.
class NotificationServerProxy : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    // The server's id of a shown notice, or why it was not shown.
    struct Posted {
        std::optional<uint> id;
        QString error;
    };

    NotificationServerProxy(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows a notice of Murlowe's with the sound of `soundName`; `actions` pairs keys with labels
    // ("default" is a click on the notice's body). `done` runs on the main thread once the server
    // answered, unless `context` is gone by then. A server that never answers is given up on.
    void post(const QString& summary, const QString& body, const QStringList& actions,
              const QString& soundName, QObject* context, std::function<void(const Posted&)> done);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
};
