#pragma once

#include <QDBusAbstractInterface>
#include <QDBusConnection>

// The desktop's notification server (org.freedesktop.Notifications) on a bus. Its D-Bus signal
// ActionInvoked arrives as the Qt signal of the same name.
class NotificationServerProxy : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    NotificationServerProxy(const QDBusConnection& bus, QObject* parent = nullptr)
        : QDBusAbstractInterface(kService, kPath, kService.toLatin1().constData(), bus, parent)
    {
    }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
};
