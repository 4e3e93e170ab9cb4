#include "Murlowe/update/UpdateNotifier.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WindowOpener.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/update/NotificationServerProxy.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

UpdateNotifier::UpdateNotifier(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_server(std::make_unique<NotificationServerProxy>(m_services.bus))
{
    // Calls go out asynchronously; a server that never answers is given up on.
    m_server->setTimeout(10'000);
}

UpdateNotifier::~UpdateNotifier() = default;

void UpdateNotifier::configure()
{
    connect(m_server.get(), &NotificationServerProxy::ActionInvoked, this, &UpdateNotifier::actionInvoked,
            Qt::UniqueConnection);
}

void UpdateNotifier::notifyUpdateAvailable(const QString& version)
{
    if (m_services.defaults.stringValue(kUpdateNotifiedKey) == version)
        return;
    QTimer::singleShot(0, this, [this, version] { postUpdateNotice(version); });
}

void UpdateNotifier::postUpdateNotice(const QString& version)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("murlowe"));
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("dialog-information"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    // "default" is what a click on the notice's body invokes.
    const QStringList actions{QStringLiteral("default"), L("notif.update.action")};
    const QDBusPendingCall call = m_server->asyncCall(
        QStringLiteral("Notify"), QStringLiteral("Murlowe"), uint(0), QStringLiteral("murlowe"),
        L("notif.update.title"), L("notif.update.body", version), actions, hints, int(-1));
    const auto finish = [this, version](const QDBusPendingReply<uint>& reply) {
        if (reply.isError()) {
            SystemLog::warning(QStringLiteral("Murlowe: не удалось показать уведомление об обновлении — ") +
                               reply.error().message());
            return;
        }
        m_requestIds.insert(reply.value(), kUpdateRequestId);
        m_services.defaults.setValue(kUpdateNotifiedKey, version);
    };
    // Without a bus connection the call has failed already and no watcher would report it.
    if (call.isFinished()) {
        finish(call);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [finish](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        finish(*finished);
    });
}

void UpdateNotifier::actionInvoked(uint id, const QString&)
{
    // The server tells every client about every notification; only our own count.
    const auto request = m_requestIds.constFind(id);
    if (request == m_requestIds.constEnd())
        return;
    const QString requestId = *request;
    m_services.windows.open(QStringLiteral("main"));
    if (requestId == kUpdateRequestId)
        emit updateNoticeOpened();
}
