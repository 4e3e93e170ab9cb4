/*
 * Runs browser sign-ins as promises kept in m_waiting under the lower-cased callback scheme.
 * authenticate adds one; a callback, a newer attempt on the same scheme or cancelAll takes it out
 * and completes it.
 */
#include "Murlowe/account/WebOAuthSession.h"

#include "Murlowe/platform/UrlOpener.h"

#include <utility>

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

namespace {

void finish(QPromise<QUrl>& promise, const WebOAuthError& error)
{
    promise.setException(FailureOf<WebOAuthError>(error));
    promise.finish();
}

} // namespace

WebOAuthSession::WebOAuthSession(UrlOpener& browser) : m_browser(browser) {}

QFuture<QUrl> WebOAuthSession::authenticate(const QUrl& url, const QString& callbackScheme)
{
    auto promise = std::make_shared<QPromise<QUrl>>();
    promise->start();
    QFuture<QUrl> future = promise->future();
    const QString scheme = callbackScheme.toLower();
    // The older attempt ends before the browser is asked, so it is canceled even when opening the
    // new address then fails.
    if (const Waiting older = m_waiting.take(scheme))
        finish(*older, WebOAuthError::canceled());
    if (!m_browser.open(url)) {
        finish(*promise, WebOAuthError::failed(QStringLiteral("could not start auth session")));
        return future;
    }
    m_waiting.insert(scheme, promise);
    return future;
}

bool WebOAuthSession::deliverCallback(const QUrl& url)
{
    const Waiting promise = m_waiting.take(url.scheme().toLower());
    if (!promise)
        return false;
    promise->addResult(url);
    promise->finish();
    return true;
}

void WebOAuthSession::cancelAll()
{
    // The map is emptied before the loop, so a continuation that starts a new attempt during
    // finish changes the fresh map, not the one being walked.
    for (const Waiting& promise : std::exchange(m_waiting, {}))
        finish(*promise, WebOAuthError::canceled());
}
