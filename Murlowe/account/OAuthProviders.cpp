/*
 * Runs the browser part of the Google, Yandex and Apple sign-ins. Each signIn() builds a request
 * holding the authorize URL and a fresh random state, and run() opens it in the browser session,
 * then checks the callback and extracts the code. What comes back is a code still to be exchanged,
 * not a token. The settings supply the endpoints and client identifiers, and isConfigured() tells
 * which providers can be offered with them.
 */
#include "Murlowe/account/OAuthProviders.h"

#include "Murlowe/account/APIConfig.h"
#include "Murlowe/account/PKCE.h"
#include "Murlowe/account/WebOAuthSession.h"

#include <QUrlQuery>
#include <algorithm>

OAuthClientSettings OAuthClientSettings::builtIn()
{
    OAuthClientSettings settings;
    settings.googleAuthorizeEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    // The client identifiers are build-time macros, so a build without real ones is recognised
    // later by isConfigured().
    settings.googleClientID = QStringLiteral(MURLOWE_GOOGLE_CLIENT_ID);
    settings.googleReversedClientID = reversed(settings.googleClientID);
    settings.yandexAuthorizeEndpoint = QUrl(QStringLiteral("https://oauth.yandex.ru/authorize"));
    settings.yandexClientID = QStringLiteral(MURLOWE_YANDEX_CLIENT_ID);
    settings.appleAuthorizeEndpoint = QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize"));
    settings.appleServicesID = QStringLiteral(MURLOWE_APPLE_SERVICES_ID);
    // Apple answers to a web address on the account service, so this one follows the built-in base
    // URL.
    settings.appleCallbackURL =
        APIConfig::appendPath(APIConfig::builtInBaseURL(), "/api/v1/auth/apple/callback");
    return settings;
}

namespace {

// Empty, or made only of zeros and separators, as the build's placeholders are.
bool isPlaceholder(const QString& identifier)
{
    // Only the part before ".apps." is judged: "000-000.apps.example.com" is cut to "000-000" and
    // counts as a placeholder, while "120-ab.apps.example.com" does not. An empty identifier
    // counts too, since all_of() is true for an empty range.
    const QString core = identifier.section(QStringLiteral(".apps."), 0, 0);
    return std::all_of(core.begin(), core.end(),
                       [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('-'); });
}

} // namespace

bool OAuthClientSettings::isConfigured(AuthProvider provider, bool serviceConfigured) const
{
    switch (provider) {
    case AuthProvider::Google:
        // A real client identifier is not enough: the code it yields must be exchanged by the
        // account service.
        return serviceConfigured && !isPlaceholder(googleClientID);
    case AuthProvider::Yandex:
        return serviceConfigured && !isPlaceholder(yandexClientID);
    case AuthProvider::Apple:
        // The host is checked separately because a QUrl can be valid without one, and Apple would
        // then have nowhere to post its answer.
        return serviceConfigured && !appleServicesID.isEmpty() && appleCallbackURL.isValid() &&
               !appleCallbackURL.host().isEmpty();
    case AuthProvider::Email:
        return true;
    }
    return false;
}

QString OAuthClientSettings::reversed(const QString& dottedIdentifier)
{
    // Turns "12-ab.apps.example.com" into "com.example.apps.12-ab", the form used as the callback
    // scheme.
    QStringList labels = dottedIdentifier.split(QLatin1Char('.'));
    std::reverse(labels.begin(), labels.end());
    return labels.join(QLatin1Char('.'));
}

namespace OAuthCallback {

std::optional<QString> value(const QUrl& callback, const QString& name)
{
    // The query is split while still encoded and decoded piece by piece; decoding first would let
    // a %26 inside a value pass for a separator. A plus sign is kept as it is, not turned into a
    // space.
    const QString query = callback.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString itemName =
            QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (itemName != name)
            continue;
        // The first item with the name decides. "code" without an equals sign counts as absent,
        // while "code=" gives an empty string.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

QString code(const QUrl& callback, const QString& sentState, const QString& codeName)
{
    // The state is compared before anything else in the callback is used, so an answer that does
    // not belong to this request fails even when it carries a code or an error. A missing state
    // counts as a mismatch.
    const auto state = value(callback, QStringLiteral("state"));
    if (!state || *state != sentState)
        throwFailure(WebOAuthError::failed(QStringLiteral("state mismatch")));
    if (const auto error = value(callback, QStringLiteral("error")))
        throwFailure(WebOAuthError::failed(*error));
    const auto found = value(callback, codeName);
    if (!found)
        throwFailure(WebOAuthError::noCallback());
    return *found;
}

} // namespace OAuthCallback

namespace OAuthRequests {

namespace {

QUrl withQuery(QUrl endpoint, const QList<std::pair<QString, QString>>& items)
{
    QUrlQuery query;
    // Values are encoded before QUrlQuery sees them, so reserved characters such as & and + cannot
    // break the query apart: "openid email" becomes "openid%20email". Colons and slashes stay
    // readable, which keeps redirect addresses intact.
    for (const auto& [name, value] : items)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value, ":/")));
    endpoint.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return endpoint;
}

} // namespace

std::optional<Request> google(const OAuthClientSettings& settings)
{
    // Both random values are needed; if either cannot be made there is no request at all, and
    // run() reports the failure.
    const auto pkce = PKCE::make();
    const auto state = OAuthState::random();
    if (!pkce || !state)
        return std::nullopt;
    const QUrl url =
        withQuery(settings.googleAuthorizeEndpoint, {
                                                        {"client_id", settings.googleClientID},
                                                        {"redirect_uri", settings.googleRedirectURI()},
                                                        {"response_type", "code"},
                                                        {"scope", "openid email profile"},
                                                        {"code_challenge", pkce->challenge},
                                                        {"code_challenge_method", "S256"},
                                                        {"state", *state},
                                                        {"prompt", "select_account"},
                                                    });
    // The URL carries just the challenge. The verifier stays in the request until the code is
    // exchanged, which proves that both steps come from the same client.
    return Request{url, *state, pkce->verifier};
}

std::optional<Request> yandex(const OAuthClientSettings& settings)
{
    const auto state = OAuthState::random();
    if (!state)
        return std::nullopt;
    const QUrl url =
        withQuery(settings.yandexAuthorizeEndpoint, {
                                                        {"response_type", "code"},
                                                        {"client_id", settings.yandexClientID},
                                                        {"redirect_uri", YandexOAuth::redirectURI},
                                                        {"state", *state},
                                                        {"force_confirm", "yes"},
                                                    });
    // No PKCE is used here, so the verifier stays empty.
    return Request{url, *state, {}};
}

std::optional<Request> apple(const OAuthClientSettings& settings)
{
    const auto state = OAuthState::random();
    if (!state)
        return std::nullopt;
    // Apple requires form_post when a name or e-mail scope is asked for. Its answer is thus posted
    // to appleCallbackURL, and AppleOAuth::signIn() reads a "login_code" from the app's callback
    // instead of "code".
    const QUrl url =
        withQuery(settings.appleAuthorizeEndpoint, {
                                                       {"client_id", settings.appleServicesID},
                                                       {"redirect_uri", settings.appleCallbackURL.toString()},
                                                       {"response_type", "code id_token"},
                                                       {"response_mode", "form_post"},
                                                       {"scope", "name email"},
                                                       {"state", *state},
                                                   });
    return Request{url, *state, {}};
}

} // namespace OAuthRequests

namespace {

// Shared path of the three sign-ins: authenticate, verify the callback, then let `make` wrap the
// code in the provider's result. An exception from OAuthCallback::code() becomes the failure of
// the returned future, and a failed authenticate() skips the step.
template <typename Result, typename Make>
QFuture<Result> run(WebOAuthSession& browser, const std::optional<OAuthRequests::Request>& request,
                    const QString& callbackScheme, const QString& codeName, Make make)
{
    // Fails through the future before the browser is opened, so callers handle one kind of
    // failure.
    if (!request) {
        return QtFuture::makeExceptionalFuture<Result>(FailureOf<WebOAuthError>(
            WebOAuthError::failed(QStringLiteral("secure random bytes unavailable"))));
    }
    // Copied out because `request` may be a temporary that is gone when the callback arrives.
    const QString state = request->state;
    return browser.authenticate(request->url, callbackScheme).then([=](const QUrl& callback) {
        return make(OAuthCallback::code(callback, state, codeName));
    });
}

} // namespace

QFuture<GoogleOAuth::Result> GoogleOAuth::signIn(WebOAuthSession& browser,
                                                 const OAuthClientSettings& settings)
{
    const auto request = OAuthRequests::google(settings);
    // Empty only when there is no request, and then run() fails before the verifier is used.
    const QString verifier = request ? request->codeVerifier : QString();
    // Returned with the code because the token exchange must repeat the same redirect address as
    // the authorize request.
    const QString redirect = settings.googleRedirectURI();
    return run<Result>(browser, request, settings.googleReversedClientID, QStringLiteral("code"),
                       [=](const QString& code) {
                           return Result{code, verifier, redirect};
                       });
}

QFuture<YandexOAuth::Result> YandexOAuth::signIn(WebOAuthSession& browser,
                                                 const OAuthClientSettings& settings)
{
    return run<Result>(browser, OAuthRequests::yandex(settings), callbackScheme, QStringLiteral("code"),
                       [](const QString& code) { return Result{code}; });
}

QFuture<AppleOAuth::Result> AppleOAuth::signIn(WebOAuthSession& browser, const OAuthClientSettings& settings)
{
    return run<Result>(browser, OAuthRequests::apple(settings), callbackScheme, QStringLiteral("login_code"),
                       [](const QString& code) { return Result{code}; });
}
