/*
 * Sends desktop notices over D-Bus and turns the server's answer into a Posted value: an id on
 * success, an error text otherwise. post() returns at once, and the result reaches the caller
 * through `done`, directly if the call has already finished or else from a watcher.
 */
#include "Murlowe/update/NotificationServerProxy.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

NotificationServerProxy::NotificationServerProxy(const QDBusConnection& bus, QObject* parent)
    : QDBusAbstractInterface(kService, kPath, kService.toLatin1().constData(), bus, parent)
{
    // Calls go out asynchronously; a server that never answers is given up on.
    setTimeout(10'000);
}

void NotificationServerProxy::post(const QString& summary, const QString& body, const QStringList& actions,
                                   const QString& soundName, QObject* context,
                                   std::function<void(const Posted&)> done)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("murlowe"));
    hints.insert(QStringLiteral("sound-name"), soundName);
    // The urgency hint travels as a D-Bus byte; a plain 1 would go out as a 32-bit integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    const QDBusPendingCall call =
        asyncCall(QStringLiteral("Notify"), QStringLiteral("Murlowe"), uint(0), QStringLiteral("murlowe"),
                  summary, body, actions, hints, int(-1));
    const auto finish = [done = std::move(done)](const QDBusPendingReply<uint>& reply) {
        done(reply.isError() ? Posted{std::nullopt, reply.error().message()} : Posted{reply.value(), {}});
    };
    // Without a bus connection the call has failed already and no watcher would report it.
    if (call.isFinished()) {
        finish(call);
        return;
    }
    // The watcher is a child of `context` and the connection is bound to it, so destroying
    // `context` drops both and `done` does not run.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [finish](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         finish(*finished);
                     });
}
