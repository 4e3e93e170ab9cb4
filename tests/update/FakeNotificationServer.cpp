/*
 * Plays the desktop's notification service on a private bus: calls to Notify() arrive over D-Bus
 * and are recorded in `shown`, and invokeAction() sends back the signal a click would cause. The
 * constructor connects and claims the name, and leaves any failure in m_failure for the test to
 * read. Setting `refuse` makes Notify() answer with an error instead.
 */
#include "FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
// Serves as both the bus name and the interface of the signal, which are spelled alike in the
// notification specification.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer()
    : m_connection(m_bus.connect(QStringLiteral("notification-server")))
{
    if (!m_bus.failure().isEmpty()) {
        m_failure = m_bus.failure();
        return;
    }
    // The object is registered before the name is claimed, so a client that sees the name appear
    // can call it at once.
    if (!m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) ||
        !m_connection.registerService(kService))
        m_failure = QStringLiteral("could not own %1 on its bus").arg(kService);
}

FakeNotificationServer::~FakeNotificationServer() = default;

QDBusConnection FakeNotificationServer::clientBus(const QString& name)
{
    return m_bus.connect(name);
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey)
{
    // Broadcast to whoever listens; the id is not checked against `shown`, so a test can also send
    // one that was not handed out.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_connection.send(signal);
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints,
                                    int)
{
    if (refuse) {
        // Once the error reply is sent, Qt ignores the return value. A refused call is not
        // recorded and uses up no id.
        sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many notifications"));
        return 0;
    }
    // The first notification gets 7, the next 8. The id to be replaced is ignored, so a
    // replacement is recorded as a new entry.
    const uint id = m_nextId++;
    shown.append({id, appName, summary, body, actions, hints});
    return id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

void FakeNotificationServer::CloseNotification(uint) {}
