/*
 * Asks the session bus to update the environment of services it starts later, blocking until the
 * bus replies. Processes already running keep the environment they have.
 */
#include "tests/support/wayland/ActivationEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace ActivationEnvironment {

bool set(const QMap<QString, QString>& variables, QString& why)
{
    // QtDBus can only marshal a map of strings to strings once the type is registered; repeating
    // this on each call is harmless.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(variables);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(update);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return true;
    why = QStringLiteral("the bus did not take the activation environment: ") + reply.errorMessage();
    return false;
}

} // namespace ActivationEnvironment
