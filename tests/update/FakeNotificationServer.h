#pragma once

#include "tests/support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server (org.freedesktop.Notifications) on a bus of its own, recording what it is
// asked to show and clicking on request. Nothing else is on that bus: no notification daemon can be
// started there in its place while it is gone, and no other program's notices reach it.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Why the server could not take the name (there is no bus), or empty.
    QString failure() const { return m_failure; }
    // Where another process reaches its bus (DBUS_SESSION_BUS_ADDRESS).
    QString address() const { return m_bus.address(); }
    // A connection to its bus for the code under test, or another client, with its own unique name.
    QDBusConnection clientBus(const QString& name = QStringLiteral("notification-client"));

    QList<Shown> shown;
    bool refuse = false;

    // The server says that the user invoked `actionKey` on notification `id`.
    void invokeAction(uint id, const QString& actionKey);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    PrivateBus m_bus;
    QDBusConnection m_connection;
    QString m_failure;
    uint m_nextId = 7;
};
