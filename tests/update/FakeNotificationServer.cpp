#include "FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnectionName = QStringLiteral("fake-notification-server");
} // namespace

FakeNotificationServer::FakeNotificationServer()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    if (!m_connection.isConnected()) {
        m_failure = QStringLiteral("no session bus (run under tools/test-env)");
        return;
    }
    if (!qEnvironmentVariableIsSet("MURLOWE_TEST_SYSTEM_BUS")) {
        m_failure = QStringLiteral("not the private session bus of tools/test-env");
        return;
    }
    if (!m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) ||
        !m_connection.registerService(kService))
        m_failure = QStringLiteral("could not own %1 on the session bus").arg(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QDBusConnection FakeNotificationServer::clientBus()
{
    return QDBusConnection::sessionBus();
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_connection.send(signal);
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints,
                                    int)
{
    if (refuse) {
        sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many notifications"));
        return 0;
    }
    const uint id = m_nextId++;
    shown.append({id, appName, summary, body, actions, hints});
    return id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

void FakeNotificationServer::CloseNotification(uint) {}
