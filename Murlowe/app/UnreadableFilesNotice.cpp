#include "Murlowe/app/UnreadableFilesNotice.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/UrlOpener.h"
#include "Murlowe/update/NotificationServerProxy.h"

#include <QFileInfo>
#include <QUrl>
#include <limits>

namespace {

QString keyOf(UnreadableFilesNotice::Data data)
{
    switch (data) {
    case UnreadableFilesNotice::Data::settings:
        return QStringLiteral("files.unreadable.settings");
    case UnreadableFilesNotice::Data::history:
        return QStringLiteral("files.unreadable.history");
    case UnreadableFilesNotice::Data::glossary:
        return QStringLiteral("files.unreadable.glossary");
    case UnreadableFilesNotice::Data::glossaryChanges:
        return QStringLiteral("files.unreadable.glossary_changes");
    }
    return {};
}

} // namespace

UnreadableFilesNotice::UnreadableFilesNotice(std::unique_ptr<NotificationServerProxy> server,
                                             ToastCenter& toasts, UrlOpener& urls, QObject* parent)
    : QObject(parent), m_toasts(toasts), m_urls(urls), m_server(std::move(server))
{
}

UnreadableFilesNotice::~UnreadableFilesNotice() = default;

void UnreadableFilesNotice::note(Data data, const std::optional<QString>& keptAt)
{
    if (keptAt)
        m_files.append({data, *keptAt});
}

void UnreadableFilesNotice::tell()
{
    for (const File& file : std::exchange(m_files, {}))
        post(file);
}

void UnreadableFilesNotice::post(const File& file)
{
    const QString key = keyOf(file.data);
    const QString title = L(key + QStringLiteral(".title"));
    const QString body = L(key + QStringLiteral(".body"), file.keptAt);
    m_server->post(
        title, body, {}, QStringLiteral("dialog-warning"), this,
        [this, title,
         folder = QFileInfo(file.keptAt).absolutePath()](const NotificationServerProxy::Posted& posted) {
            if (posted.id)
                return;
            SystemLog::warning(QStringLiteral("Murlowe: the desktop showed no notification (%1); the main "
                                              "window's notice says it instead")
                                   .arg(posted.error));
            m_toasts.showWithAction(
                Toast::Kind::Error, L(QStringLiteral("files.unreadable.notice"), title),
                L(QStringLiteral("files.unreadable.show")),
                [urls = &m_urls, folder] { urls->open(QUrl::fromLocalFile(folder)); },
                std::numeric_limits<double>::infinity());
        });
}
