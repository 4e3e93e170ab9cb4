#pragma once

#include "Murlowe/base/Failure.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <memory>

class UrlOpener;

// How a browser sign-in ended when it brought no usable callback.
struct WebOAuthError {
    enum class Kind { canceled, noCallback, failed };
    Kind kind = Kind::failed;
    QString text; // for `failed` only

    static WebOAuthError canceled() { return {Kind::canceled, {}}; }
    static WebOAuthError noCallback() { return {Kind::noCallback, {}}; }
    static WebOAuthError failed(QString text) { return {Kind::failed, std::move(text)}; }

    QString localizedDescription() const;
    bool operator==(const WebOAuthError&) const = default;
};

// The browser sign-ins: opens the authorisation address in the user's browser and waits until the
// callback on the app's scheme comes back through a second launch (deliverCallback) or the user
// cancels in the app. There is one waiting attempt per callback scheme; a new one cancels the old.
// The root makes one, so that the attempt a sign-in starts is the one a second launch finds.
// Main thread only.
class WebOAuthSession {
public:
    explicit WebOAuthSession(UrlOpener& browser);
    WebOAuthSession(const WebOAuthSession&) = delete;
    WebOAuthSession& operator=(const WebOAuthSession&) = delete;

    // The callback URL, exactly as delivered; fails with FailureOf<WebOAuthError>.
    QFuture<QUrl> authenticate(const QUrl& url, const QString& callbackScheme);

    // A URL handed over by a second launch. True when a waiting attempt took it; a callback that
    // no attempt waits for is dropped.
    bool deliverCallback(const QUrl& url);

    // The in-app Cancel: every waiting attempt ends with `canceled`.
    void cancelAll();
    bool isWaiting() const { return !m_waiting.isEmpty(); }

private:
    using Waiting = std::shared_ptr<QPromise<QUrl>>;

    UrlOpener& m_browser;
    QHash<QString, Waiting> m_waiting;
};
