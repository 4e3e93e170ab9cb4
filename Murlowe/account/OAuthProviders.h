#pragma once

#include "Murlowe/base/AuthProvider.h"

#include <QFuture>
#include <QString>
#include <QUrl>
#include <optional>

class WebOAuthSession;

// The fixed values of the three browser sign-ins. builtIn() holds the build's; tests point the
// endpoints at a fake service.
struct OAuthClientSettings {
    QUrl googleAuthorizeEndpoint;
    QString googleClientID;
    QString googleReversedClientID;
    QUrl yandexAuthorizeEndpoint;
    QString yandexClientID;
    QUrl appleAuthorizeEndpoint;
    QString appleServicesID;
    QUrl appleCallbackURL; // on the built-in service host, whatever "--api-base" says

    static OAuthClientSettings builtIn();
    // Whether the build carries a real identifier for the provider (the all-zero placeholders do not
    // count) and, for Apple, whose callback is the service's, whether a service is configured.
    bool isConfigured(AuthProvider provider, bool serviceConfigured) const;
    static QString reversed(const QString& dottedIdentifier);
    QString googleRedirectURI() const { return googleReversedClientID + QStringLiteral(":/oauth2redirect"); }
};

namespace OAuthCallback {

// The value of the first query item with that exact name; an item without "=" counts as absent.
std::optional<QString> value(const QUrl& callback, const QString& name);

// The code of a callback, checked against the state this attempt sent before anything else;
// throws FailureOf<WebOAuthError>.
QString code(const QUrl& callback, const QString& sentState, const QString& codeName);

} // namespace OAuthCallback

namespace GoogleOAuth {
struct Result {
    QString code;
    QString codeVerifier;
    QString redirectURI;
};
QFuture<Result> signIn(WebOAuthSession& browser,
                       const OAuthClientSettings& settings = OAuthClientSettings::builtIn());
} // namespace GoogleOAuth

// The service speaks the plain authorization-code flow for Yandex: no PKCE.
namespace YandexOAuth {
inline const QString redirectURI = QStringLiteral("murlowe://oauth/yandex");
inline const QString callbackScheme = QStringLiteral("murlowe");
struct Result {
    QString code;
};
QFuture<Result> signIn(WebOAuthSession& browser,
                       const OAuthClientSettings& settings = OAuthClientSettings::builtIn());
} // namespace YandexOAuth

namespace AppleOAuth {
inline const QString callbackScheme = QStringLiteral("murlowe");
struct Result {
    QString loginCode;
};
QFuture<Result> signIn(WebOAuthSession& browser,
                       const OAuthClientSettings& settings = OAuthClientSettings::builtIn());
} // namespace AppleOAuth

// The authorisation addresses, exposed for inspection; each call makes fresh random values.
namespace OAuthRequests {
struct Request {
    QUrl url;
    QString state;
    QString codeVerifier; // Google only
};
// Nothing when the secure random generator failed.
std::optional<Request> google(const OAuthClientSettings& settings);
std::optional<Request> yandex(const OAuthClientSettings& settings);
std::optional<Request> apple(const OAuthClientSettings& settings);
} // namespace OAuthRequests
