/*
 * Sends the account service's requests from one worker thread and settles a future for the caller.
 * A request is packed as a Call, goes through onWorker to rawRequest and performHttpCall, and its
 * Answer comes back through callbacks on that same thread, so the token fields need no lock. When
 * an authorised request is answered 401, rawRequest waits for ensureRefreshed before sending it
 * again, and requests that fail together share one RefreshRun. m_generation ties a refresh to the
 * session it began in: signIn and endSession raise it, and performRefresh stores a result only
 * while the number still matches.
 */
#include "Murlowe/account/RealAPIClient.h"

#include "Murlowe/account/APIConfig.h"
#include "Murlowe/account/ResponseMapping.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/UserDefaults.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kRequestTimeoutMs = 60 * 1000;

// Counts from its own first call, so a single reading means nothing; only the difference between
// two readings does.
double monotonicSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Both steps are needed: the exception gives the future its error, and finish() releases whoever
// waits for it.
template <typename T> void fail(const std::shared_ptr<QPromise<T>>& promise, const APIError& error)
{
    promise->setException(FailureOf<APIError>(error));
    promise->finish();
}

QByteArray encode(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Yields a value for an array or an object. An empty or malformed body gives nothing, which
// callers report as a decoding error.
std::optional<QJsonValue> parseJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

} // namespace

// One refresh request and the callers waiting for its outcome. The generation is the one in force
// when it started, compared again when the answer arrives.
struct RealAPIClient::RefreshRun {
    quint64 generation = 0;
    QList<RefreshHandler> waiters;
};

// The worker gets a factory instead of a ready manager because a QNetworkAccessManager may be used
// only from the thread it belongs to. Callbacks left empty in the options are filled here, so
// later code calls them without a check.
RealAPIClient::RealAPIClient(SecretStore& secrets, UserDefaults& defaults, Options options)
    : m_secrets(secrets), m_defaults(defaults), m_options(std::move(options)),
      m_worker(QStringLiteral("murlowe.api"), [] { return std::make_unique<QNetworkAccessManager>(); })
{
    if (!m_options.uptimeSeconds)
        m_options.uptimeSeconds = monotonicSeconds;
    if (!m_options.activeEngineName)
        m_options.activeEngineName = [] { return QStringLiteral("unknown"); };
}

RealAPIClient::~RealAPIClient()
{
    m_worker.run([this] { m_refresh.reset(); });
}

// Queues the work and returns its future at once. The promise is held by a shared pointer because
// QPromise cannot be copied, while std::function needs a copyable callable. The work, or a
// callback it hands the promise to, must finish it.
template <typename T>
QFuture<T> RealAPIClient::onWorker(std::function<void(const std::shared_ptr<QPromise<T>>&)> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    m_worker.post([work = std::move(work), promise](QNetworkAccessManager&) { work(promise); });
    return future;
}

// Sends the call and turns the body into a T. Unreadable JSON and a decoder that returns nothing
// both end as the same decoding error.
template <typename T, typename Decode> QFuture<T> RealAPIClient::decoded(Call call, Decode decode)
{
    return onWorker<T>([this, call = std::move(call), decode](const std::shared_ptr<QPromise<T>>& promise) {
        rawRequest(call, [promise, decode](const Answer& answer) {
            if (answer.error)
                return fail(promise, *answer.error);
            const auto json = parseJson(answer.bytes);
            std::optional<T> value = json ? decode(*json) : std::nullopt;
            if (!value)
                return fail(promise, APIError::decoding());
            promise->addResult(std::move(*value));
            promise->finish();
        });
    });
}

// Ignores the body of a successful answer, so an empty one is no error here.
QFuture<void> RealAPIClient::withoutResult(Call call)
{
    return onWorker<void>([this, call = std::move(call)](const std::shared_ptr<QPromise<void>>& promise) {
        rawRequest(call, [promise](const Answer& answer) {
            if (answer.error)
                return fail(promise, *answer.error);
            promise->finish();
        });
    });
}

QFuture<AuthResult> RealAPIClient::signIn(const QByteArray& path, const QJsonObject& body)
{
    // Sent without authorisation, so a 401 here, such as for a wrong password, goes straight to
    // the caller and starts no refresh.
    const Call call{"POST", path, encode(body), false};
    return onWorker<AuthResult>([this, call](const std::shared_ptr<QPromise<AuthResult>>& promise) {
        rawRequest(call, [this, promise](const Answer& answer) {
            if (answer.error)
                return fail(promise, *answer.error);
            const auto json = parseJson(answer.bytes);
            const auto result = json ? AuthResult::fromJson(*json) : std::nullopt;
            if (!result)
                return fail(promise, APIError::decoding());
            // A sign-in begins a new session: a refresh of the one before must not overwrite it.
            ++m_generation;
            // Lets the next 401 start a refresh for the new session instead of joining the old
            // one. The old run stays alive in its reply's callback and still answers its waiters.
            m_refresh.reset();
            // Stored before the promise finishes, so a caller that reacts to the result by sending
            // a request already has the new token in place.
            storeAuth(*result);
            promise->addResult(*result);
            promise->finish();
        });
    });
}

QFuture<AuthResult> RealAPIClient::login(const QString& email, const QString& password)
{
    return signIn("/api/v1/auth/login", {{"email", email}, {"password", password}});
}

QFuture<AuthResult> RealAPIClient::registerAccount(const QString& email, const QString& password,
                                                   const QString& name)
{
    return signIn("/api/v1/auth/register", {{"email", email}, {"password", password}, {"displayName", name}});
}

// Fails at once without sending anything; the provider and the code are not used.
QFuture<AuthResult> RealAPIClient::oauthExchange(AuthProvider, const QString&)
{
    return QtFuture::makeExceptionalFuture<AuthResult>(
        FailureOf<APIError>(APIError::other(QStringLiteral("OAuth not implemented (Sprint 2b)"))));
}

QFuture<AuthResult> RealAPIClient::appleSignIn(const QString& identityToken,
                                               const std::optional<QString>& fullName,
                                               const std::optional<QString>& email)
{
    // The name and the email are left out of the body when absent, not sent as null.
    QJsonObject body{{"identityToken", identityToken}};
    if (fullName)
        body.insert("fullName", *fullName);
    if (email)
        body.insert("email", *email);
    return signIn("/api/v1/auth/apple", body);
}

QFuture<AuthResult> RealAPIClient::appleComplete(const QString& loginCode)
{
    return signIn("/api/v1/auth/apple/complete", {{"loginCode", loginCode}});
}

QFuture<AuthResult> RealAPIClient::googleSignIn(const QString& code, const QString& codeVerifier,
                                                const QString& redirectURI)
{
    return signIn("/api/v1/auth/google",
                  {{"code", code}, {"codeVerifier", codeVerifier}, {"redirectUri", redirectURI}});
}

QFuture<AuthResult> RealAPIClient::yandexSignIn(const QString& code)
{
    return signIn("/api/v1/auth/yandex", {{"code", code}});
}

QFuture<void> RealAPIClient::forgotPassword(const QString& email)
{
    return withoutResult({"POST", "/api/v1/auth/forgot-password", encode({{"email", email}}), false});
}

QFuture<void> RealAPIClient::resendConfirmation()
{
    return withoutResult({"POST", "/api/v1/auth/resend-confirmation", std::nullopt, true});
}

// Runs as a sign-in with the given token: it starts a new generation and does not join the shared
// refresh, unlike refreshAccessToken().
QFuture<AuthResult> RealAPIClient::refresh(const QString& refreshToken)
{
    return signIn("/api/v1/auth/refresh", {{"refreshToken", refreshToken}});
}

QFuture<Me> RealAPIClient::me()
{
    return decoded<Me>({"GET", "/api/v1/users/me", std::nullopt, true},
                       [](const QJsonValue& json) { return Me::fromJson(json); });
}

QFuture<Me> RealAPIClient::updateProfile(const ProfilePatch& patch)
{
    return decoded<Me>({"PATCH", "/api/v1/users/me/profile", encode(patch.toJson()), true},
                       [](const QJsonValue& json) { return Me::fromJson(json); });
}

// Reports what is in memory without starting a refresh, so the value may be absent, or one the
// service no longer accepts.
QFuture<std::optional<QString>> RealAPIClient::currentAccessToken()
{
    return onWorker<std::optional<QString>>(
        [this](const std::shared_ptr<QPromise<std::optional<QString>>>& promise) {
            promise->addResult(m_accessToken);
            promise->finish();
        });
}

QFuture<QString> RealAPIClient::refreshAccessToken()
{
    return onWorker<QString>([this](const std::shared_ptr<QPromise<QString>>& promise) {
        // A token stored less than kRefreshDebounceSeconds ago is returned as it is. With one
        // stored at uptime 100, a call at 120 gets the same token, while a call at 130 refreshes,
        // since 30 is not below 30.
        if (m_accessToken && m_lastTokenUptime &&
            m_options.uptimeSeconds() - *m_lastTokenUptime < kRefreshDebounceSeconds) {
            promise->addResult(*m_accessToken);
            promise->finish();
            return;
        }
        ensureRefreshed([this, promise](const std::optional<APIError>& error) {
            if (error)
                return fail(promise, *error);
            // The refresh reports only success or an error, so the token itself is read from the
            // field that storeAuth() filled.
            if (!m_accessToken)
                return fail(promise, APIError::unauthorized());
            promise->addResult(*m_accessToken);
            promise->finish();
        });
    });
}

// An empty array gives an empty list, but a single entry that cannot be decoded fails the whole
// call, so the caller does not get a partial glossary.
QFuture<QList<GlossaryEntry>> RealAPIClient::glossary()
{
    return decoded<QList<GlossaryEntry>>({"GET", "/api/v1/glossary", std::nullopt, true},
                                         [](const QJsonValue& json) -> std::optional<QList<GlossaryEntry>> {
                                             if (!json.isArray())
                                                 return std::nullopt;
                                             QList<GlossaryEntry> entries;
                                             for (const QJsonValue& item : json.toArray()) {
                                                 const auto entry = GlossaryEntry::fromJson(item);
                                                 if (!entry)
                                                     return std::nullopt;
                                                 entries.append(*entry);
                                             }
                                             return entries;
                                         });
}

QFuture<GlossaryEntry> RealAPIClient::upsertGlossary(const QString& term,
                                                     const std::optional<QString>& variant)
{
    QJsonObject body{{"term", term}};
    if (variant)
        body.insert("variant", *variant);
    return decoded<GlossaryEntry>({"POST", "/api/v1/glossary", encode(body), true},
                                  [](const QJsonValue& json) { return GlossaryEntry::fromJson(json); });
}

// Builds the address of one entry, with the suffix placed after the id, as "/variants" is for
// removeVariant(). Gives nothing when pathSegment() rejects the id; callers then fail without
// sending a request.
std::optional<QByteArray> RealAPIClient::glossaryPath(const QString& id, const QByteArray& suffix)
{
    const auto segment = APIConfig::pathSegment(id);
    if (!segment)
        return std::nullopt;
    return "/api/v1/glossary/" + *segment + suffix;
}

QFuture<GlossaryEntry> RealAPIClient::removeVariant(const QString& termId, const QString& variant)
{
    const auto path = glossaryPath(termId, "/variants");
    if (!path) {
        return QtFuture::makeExceptionalFuture<GlossaryEntry>(
            FailureOf<APIError>(APIError::other(QStringLiteral("invalid glossary id"))));
    }
    // The variant travels in the body of the DELETE, so the address carries only the entry's id.
    return decoded<GlossaryEntry>({"DELETE", *path, encode({{"variant", variant}}), true},
                                  [](const QJsonValue& json) { return GlossaryEntry::fromJson(json); });
}

QFuture<void> RealAPIClient::deleteGlossary(const QString& id)
{
    const auto path = glossaryPath(id);
    if (!path) {
        return QtFuture::makeExceptionalFuture<void>(
            FailureOf<APIError>(APIError::other(QStringLiteral("invalid glossary id"))));
    }
    return withoutResult({"DELETE", *path, std::nullopt, true});
}

QFuture<void> RealAPIClient::submitReport(const QString& kind, const QString& message,
                                          const QString& severity, const QString& inputModel,
                                          const std::optional<QMap<QString, QString>>& context)
{
    // Gathered on the calling thread before the request is queued, so activeEngineName must be
    // callable from there and names the engine at the moment of the report.
    QJsonObject body{{"kind", kind},
                     {"message", message},
                     {"severity", severity},
                     {"appVersion", DeviceInfo::appVersion()},
                     {"osVersion", DeviceInfo::osVersion()},
                     {"deviceModel", DeviceInfo::deviceModel()},
                     {"engine", m_options.activeEngineName()},
                     {"inputModel", inputModel}};
    // A missing context leaves the key out, while an empty map sends an empty object.
    if (context) {
        QJsonObject values;
        for (auto it = context->begin(); it != context->end(); ++it)
            values.insert(it.key(), it.value());
        body.insert("context", values);
    }
    return withoutResult({"POST", "/api/v1/reports", encode(body), true});
}

// Finishes without an error even when the request fails. The sent version is recorded only after
// success, so a failed attempt leaves the earlier record as it was.
QFuture<void> RealAPIClient::sendDeviceInfo()
{
    return onWorker<void>([this](const std::shared_ptr<QPromise<void>>& promise) {
        const QJsonObject body{{"deviceId", DeviceInfo::installID(m_defaults)},
                               {"osVersion", DeviceInfo::osVersion()},
                               {"deviceModel", DeviceInfo::deviceModel()},
                               {"chip", apiValue(ChipDetector::detect())},
                               {"ramGb", DeviceInfo::ramGb()},
                               {"appVersion", DeviceInfo::appVersion()}};
        rawRequest({"PATCH", "/api/v1/users/me/device", encode(body), true},
                   [this, promise](const Answer& answer) {
                       if (!answer.error)
                           m_defaults.setValue(DeviceInfo::lastSentVersionKey, DeviceInfo::appVersion());
                       promise->finish();
                   });
    });
}

void RealAPIClient::endSession()
{
    // Raised here on the calling thread, before the clearing is queued. A refresh answer handled
    // in between then already counts as outdated and is not stored. This access from another
    // thread is why the counter is atomic.
    ++m_generation;
    m_worker.post([this](QNetworkAccessManager&) {
        m_accessToken.reset();
        m_lastTokenUptime.reset();
        // The refresh under way finishes for its own waiters but keeps nothing.
        m_refresh.reset();
        TokenStore::clearTokens(m_secrets);
    });
}

// Sends the call once, with no retry, and gives the outcome to done on the worker thread.
void RealAPIClient::performHttpCall(const Call& call, AnswerHandler done)
{
    QNetworkRequest request(APIConfig::appendPath(APIConfig::baseURL(), call.path));
    request.setTransferTimeout(kRequestTimeoutMs);
    if (call.body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Without a token in memory the request still goes out, just without the header. A 401 then
    // leads to a refresh, which is how a stored refresh token yields the first access token after
    // a start.
    if (call.requiresAuth && m_accessToken)
        request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
    QNetworkAccessManager& network = m_worker.worker();
    QNetworkReply* reply = call.body ? network.sendCustomRequest(request, call.method, *call.body)
                                     : network.sendCustomRequest(request, call.method);
    // The worker's context object makes the handler run on the worker thread, where the callbacks
    // may touch the token state.
    QObject::connect(reply, &QNetworkReply::finished, m_worker.context(), [reply, done = std::move(done)] {
        // Deletion is deferred because the reply is still emitting the signal being handled; its
        // data stays readable below.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status is looked at before error(), because Qt also sets an error for HTTP answers
        // such as 404. Testing error() first would report those as network failures and lose the
        // service's message.
        if (!status.isValid()) {
            done({reply->error() != QNetworkReply::NoError
                      ? APIError::network()
                      : APIError::other(QStringLiteral("non-HTTP response")),
                  {}});
            return;
        }
        const QByteArray body = reply->readAll();
        done({ResponseMapping::errorFor(status.toInt(), body), body});
    });
}

// Sends a call and, for an authorised one answered 401, refreshes and sends it again. The second
// attempt reports straight to done, so another 401 ends there instead of looping.
void RealAPIClient::rawRequest(const Call& call, AnswerHandler done)
{
    performHttpCall(call, [this, call, done](const Answer& answer) {
        if (!call.requiresAuth || answer.error != APIError::unauthorized())
            return done(answer);
        ensureRefreshed([this, call, done](const std::optional<APIError>& error) {
            // The refresh's own error replaces the first 401: if the connection drops during the
            // refresh, the caller sees a network error, not a lost session.
            if (error)
                return done({error, {}});
            // The header is built afresh from m_accessToken, so the repeat carries the new token.
            performHttpCall(call, done);
        });
    });
}

// Joins the refresh under way or starts one. If three requests get a 401 together, the first
// starts the run and the other two are added to its waiters, so one refresh request serves all
// three.
void RealAPIClient::ensureRefreshed(RefreshHandler done)
{
    if (m_refresh) {
        m_refresh->waiters.append(std::move(done));
        return;
    }
    auto run = std::make_shared<RefreshRun>();
    run->generation = m_generation;
    run->waiters.append(std::move(done));
    // Set before the run starts, because without a stored refresh token performRefresh() finishes
    // at once. Set afterwards, the finished run would stay here and later callers would wait on it
    // for good.
    m_refresh = run;
    performRefresh(run);
}

void RealAPIClient::performRefresh(const std::shared_ptr<RefreshRun>& run)
{
    const auto refreshToken = TokenStore::refreshToken(m_secrets);
    if (!refreshToken) {
        m_accessToken.reset();
        m_lastTokenUptime.reset();
        return finishRefresh(run, APIError::unauthorized());
    }
    // Goes through performHttpCall(), not rawRequest(), so a 401 for the refresh itself cannot ask
    // for another refresh.
    const Call call{"POST", "/api/v1/auth/refresh", encode({{"refreshToken", *refreshToken}}), false};
    performHttpCall(call, [this, run](const Answer& answer) {
        const bool current = run->generation == m_generation;
        // Only a 401 within the current session drops the tokens. A network failure or a server
        // error keeps them for a later attempt, and an outdated run must not clear the tokens of a
        // newer session.
        if (answer.error) {
            if (*answer.error == APIError::unauthorized() && current)
                clearAuth();
            return finishRefresh(run, answer.error);
        }
        const auto json = parseJson(answer.bytes);
        const auto result = json ? AuthResult::fromJson(*json) : std::nullopt;
        if (!result)
            return finishRefresh(run, APIError::decoding());
        // The session changed while the request was out. The new tokens are dropped and the
        // waiters get unauthorized, so their requests are not repeated under another session.
        if (!current)
            return finishRefresh(run, APIError::unauthorized());
        // Must come before finishRefresh(), whose waiters resend their requests at once with
        // m_accessToken.
        storeAuth(*result);
        finishRefresh(run, std::nullopt);
    });
}

void RealAPIClient::finishRefresh(const std::shared_ptr<RefreshRun>& run,
                                  const std::optional<APIError>& error)
{
    // A sign-in or sign-out may have detached this run, and another may have taken its place,
    // which must stay. Clearing comes before the waiters run, so one that needs a further refresh
    // starts a new run.
    if (m_refresh == run)
        m_refresh.reset();
    // The list is taken out of the run first, so a waiter is called once and the loop does not
    // depend on what the waiters change.
    for (const RefreshHandler& waiter : std::exchange(run->waiters, {}))
        waiter(error);
}

void RealAPIClient::storeAuth(const AuthResult& result)
{
    m_accessToken = result.token;
    // Starts the debounce period that refreshAccessToken() checks.
    m_lastTokenUptime = m_options.uptimeSeconds();
    TokenStore::save(result, m_secrets);
}

// Forgets the tokens but, unlike endSession(), leaves the generation and the current run alone,
// since performRefresh() calls it from within that run.
void RealAPIClient::clearAuth()
{
    m_accessToken.reset();
    m_lastTokenUptime.reset();
    TokenStore::clearTokens(m_secrets);
}
