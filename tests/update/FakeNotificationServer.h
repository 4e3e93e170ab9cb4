#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server (org.freedesktop.Notifications) on a connection of its own to the session
// bus, recording what it is asked to show and clicking on request.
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

    // Why the server could not take the name (a real one owns it, or there is no bus), or empty.
    QString failure() const { return m_failure; }
    // The bus connection the code under test should use.
    static QDBusConnection clientBus();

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
    QDBusConnection m_connection;
    QString m_failure;
    uint m_nextId = 7;
};
