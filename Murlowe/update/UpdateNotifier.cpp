/*
 * Posts one desktop notice per new version and turns a click on it into an opened main window and
 * a signal. The server's id for each posted notice is kept in a hash, which is how a later click
 * is matched to this app.
 */
#include "Murlowe/update/UpdateNotifier.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WindowOpener.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/update/NotificationServerProxy.h"

#include <QTimer>

UpdateNotifier::UpdateNotifier(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_server(std::make_unique<NotificationServerProxy>(m_services.bus))
{
}

// Defined here, where NotificationServerProxy is a complete type, as the unique_ptr needs for
// deleting it.
UpdateNotifier::~UpdateNotifier() = default;

void UpdateNotifier::configure()
{
    // UniqueConnection keeps a repeated configure() from handling each click twice.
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
    m_server->post(L("notif.update.title"), L("notif.update.body", version),
                   {QStringLiteral("default"), L("notif.update.action")},
                   QStringLiteral("dialog-information"), this,
                   [this, version](const NotificationServerProxy::Posted& posted) {
                       if (!posted.id) {
                           SystemLog::warning(
                               QStringLiteral("Murlowe: не удалось показать уведомление об обновлении — ") +
                               posted.error);
                           return;
                       }
                       m_requestIds.insert(*posted.id, kUpdateRequestId);
                       // Stored only once the server has given an id, so a version whose notice
                       // failed is tried again at the next call.
                       m_services.defaults.setValue(kUpdateNotifiedKey, version);
                   });
}

void UpdateNotifier::actionInvoked(uint id, const QString&)
{
    // The server tells every client about every notification; only our own count.
    const auto request = m_requestIds.constFind(id);
    if (request == m_requestIds.constEnd())
        return;
    // Copied out of the hash before the window opens, so the iterator is not needed after that
    // call.
    const QString requestId = *request;
    m_services.windows.open(QStringLiteral("main"));
    if (requestId == kUpdateRequestId)
        emit updateNoticeOpened();
}
