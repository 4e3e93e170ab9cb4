#include "Murlowe/account/WebOAuthSession.h"

#include "Murlowe/platform/UrlOpener.h"

#include <QHash>
#include <QPromise>
#include <memory>

QString WebOAuthError::localizedDescription() const
{
    switch (kind) {
    case Kind::canceled:
        return QStringLiteral("canceled");
    case Kind::noCallback:
        return QStringLiteral("no callback");
    case Kind::failed:
        return text;
    }
    return text;
}

namespace WebOAuthSession {

namespace {

using Waiting = std::shared_ptr<QPromise<QUrl>>;

QHash<QString, Waiting>& waiting()
{
    static QHash<QString, Waiting> attempts;
    return attempts;
}

UrlOpener& desktopOpener()
{
    static DesktopUrlOpener desktop;
    return desktop;
}

UrlOpener*& installedOpener()
{
    static UrlOpener* opener = &desktopOpener();
    return opener;
}

void finish(const Waiting& promise, const WebOAuthError& error)
{
    promise->setException(FailureOf<WebOAuthError>(error));
    promise->finish();
}

} // namespace

QFuture<QUrl> authenticate(const QUrl& url, const QString& callbackScheme)
{
    auto promise = std::make_shared<QPromise<QUrl>>();
    promise->start();
    QFuture<QUrl> future = promise->future();
    const QString scheme = callbackScheme.toLower();
    if (const Waiting older = waiting().take(scheme))
        finish(older, WebOAuthError::canceled());
    if (!installedOpener()->open(url)) {
        finish(promise, WebOAuthError::failed(QStringLiteral("could not start auth session")));
        return future;
    }
    waiting().insert(scheme, promise);
    return future;
}

bool deliverCallback(const QUrl& url)
{
    const Waiting promise = waiting().take(url.scheme().toLower());
    if (!promise)
        return false;
    promise->addResult(url);
    promise->finish();
    return true;
}

void cancelAll()
{
    for (const Waiting& promise : std::exchange(waiting(), {}))
        finish(promise, WebOAuthError::canceled());
}

bool isWaiting()
{
    return !waiting().isEmpty();
}

void setUrlOpener(UrlOpener* opener)
{
    installedOpener() = opener ? opener : &desktopOpener();
}

} // namespace WebOAuthSession
