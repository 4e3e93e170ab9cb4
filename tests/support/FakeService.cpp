/*
 * Plays a dictation service's web API for tests from state kept in memory: accounts, tokens, login
 * codes, glossaries and event streams. Each request is recorded and announced, perhaps held back
 * until it is released, and then routed. Routing tries scripted answers first, then the calls that
 * need no access token, and looks up the bearer token's account for the rest. Provider logins go
 * through one-time codes, issued by one call and redeemed by a later one. A held request meets the
 * state of the moment it is released.
 */
#include "tests/support/FakeService.h"

#include <QCryptographicHash>

namespace {

const QString kApple = QStringLiteral("apple");
const QString kGoogle = QStringLiteral("google");
const QString kYandex = QStringLiteral("yandex");

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// The PKCE challenge for a verifier: the 32-byte digest becomes 43 characters of URL-safe base64
// without padding, so it can be compared directly with the code_challenge sent to authorize().
QString s256(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

FakeService::FakeService(QObject* parent)
    : QObject(parent), m_server([this](std::shared_ptr<HttpExchange> exchange) { handle(exchange); })
{
    m_keepAlive.setInterval(15000);
    // Lines starting with a colon are comments in an event stream: they keep bytes flowing without
    // delivering an event.
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { pushEventBytes(": keep-alive\n\n"); });
    m_keepAlive.start();
}

FakeService::~FakeService() = default;

bool FakeService::start(quint16 port)
{
    return m_server.listen(port);
}

// Accounts, tokens, holds and scripted answers stay, so a later start() goes on with the same
// state.
void FakeService::stop()
{
    m_held.clear();
    m_streams.clear();
    m_server.close();
}

QUrl FakeService::baseUrl() const
{
    return m_server.baseUrl();
}

// An account already under this email is replaced whole, its glossary and device included. The
// profile is the JSON that users/me sends, so the password is kept apart from it.
void FakeService::addAccount(const QString& email, const QString& password, const QString& displayName,
                             const QString& provider)
{
    Account account;
    account.password = password;
    account.me = QJsonObject{{"email", email},
                             {"displayName", displayName},
                             {"provider", provider},
                             {"memberSince", QStringLiteral("2024-03-01T10:15:00Z")},
                             {"emailConfirmed", true}};
    m_accounts.insert(email, account);
}

bool FakeService::hasAccount(const QString& email) const
{
    return m_accounts.contains(email);
}

QJsonObject FakeService::me(const QString& email) const
{
    return m_accounts.value(email).me;
}

void FakeService::setProfileValue(const QString& email, const QString& key, const QJsonValue& value)
{
    m_accounts[email].me.insert(key, value);
}

QJsonObject FakeService::deviceInfo(const QString& email) const
{
    return m_accounts.value(email).device;
}

// The serial is shared with login codes and glossary ids, so a number is used once in the whole
// service. Earlier tokens stay valid: a second login adds a session beside the first.
FakeService::Tokens FakeService::issueTokens(const QString& email)
{
    ++m_serial;
    Tokens tokens{QStringLiteral("access-%1").arg(m_serial), QStringLiteral("refresh-%1").arg(m_serial)};
    m_accessTokens.insert(tokens.access, email);
    m_refreshTokens.insert(tokens.refresh, email);
    return tokens;
}

// True when the account has exactly one live refresh token, this one, and no call refused for its
// access token still waits for an accepted retry. After two logins the account has two tokens, so
// the answer is false for both; refreshing a single session swaps its token and makes the new one
// the latest.
bool FakeService::isLatestSession(const QString& email, const QString& refreshToken) const
{
    return m_refusedAwaitingRetry.isEmpty() && m_refreshTokens.keys(email) == QStringList{refreshToken};
}

// Refresh tokens stay valid, so the next call gets a 401 and a client can recover through
// auth/refresh.
void FakeService::expireAccessTokens()
{
    m_accessTokens.clear();
}

void FakeService::revokeRefreshTokens()
{
    m_refreshTokens.clear();
}

QJsonArray FakeService::glossary(const QString& email) const
{
    return m_accounts.value(email).glossary;
}

void FakeService::setGlossary(const QString& email, const QJsonArray& entries)
{
    m_accounts[email].glossary = entries;
}

void FakeService::setOAuthAccount(const QString& provider, const QString& email)
{
    m_oauthAccounts.insert(provider, email);
}

void FakeService::failNextAuthorization(const QString& error)
{
    m_nextAuthorizationError = error;
}

// Entries for the same call are used in the order they were added. A count of 0 or less keeps an
// entry until clearResponses().
void FakeService::respond(const QByteArray& method, const QByteArray& rawPath, int status,
                          const QByteArray& body, int times)
{
    m_scripted.append({method, rawPath, status, body, times});
}

void FakeService::clearResponses()
{
    m_scripted.clear();
}

void FakeService::hold(const QByteArray& method, const QByteArray& rawPath)
{
    m_holds.append({method, rawPath});
}

void FakeService::dropHeld()
{
    m_holds.clear();
    m_held.clear();
}

void FakeService::release(const QByteArray& method, const QByteArray& rawPath)
{
    // Lifted first, and every entry for the call at once, so requests that arrive from here on are
    // routed directly.
    m_holds.removeAll(std::pair{method, rawPath});
    // Collected before routing, because route() can emit a signal whose receiver may change the
    // held list. Arrival order is kept.
    QList<std::shared_ptr<HttpExchange>> waiting;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if ((*it)->request().method == method && (*it)->request().rawPath == rawPath) {
            waiting.append(*it);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& exchange : waiting)
        route(exchange);
}

void FakeService::setKeepAliveIntervalMs(int intervalMs)
{
    m_keepAlive.start(intervalMs);
}

void FakeService::sendEvent(const QString& type)
{
    pushEventBytes("data: " + QJsonDocument(QJsonObject{{"type", type}}).toJson(QJsonDocument::Compact) +
                   "\n\n");
}

void FakeService::pushEventBytes(const QByteArray& bytes)
{
    // A stream whose client has gone is dropped here and not when it disconnects, which is why
    // openEventStreams() counts only open ones.
    m_streams.removeIf([](const auto& stream) { return !stream->isOpen(); });
    for (const auto& stream : m_streams)
        stream->streamChunk(bytes);
}

void FakeService::closeEventStreams()
{
    for (const auto& stream : std::exchange(m_streams, {}))
        stream->closeStream();
}

int FakeService::openEventStreams() const
{
    return static_cast<int>(std::count_if(m_streams.begin(), m_streams.end(),
                                          [](const auto& stream) { return stream->isOpen(); }));
}

// Looks only at the last kKeptRequests requests, and paths match as sent: "/a%20b" is not found as
// "/a b".
QList<RecordedRequest> FakeService::requests(const QByteArray& method, const QByteArray& rawPath) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method && request.rawPath == rawPath)
            matching.append(request);
    }
    return matching;
}

void FakeService::handle(const std::shared_ptr<HttpExchange>& exchange)
{
    const RecordedRequest& request = exchange->request();
    m_requests.append(request);
    if (m_requests.size() > kKeptRequests)
        m_requests.removeFirst();
    // Emitted before the hold is looked up, so a directly connected receiver can still hold or
    // script the answer to this very request.
    emit requestReceived(request);
    if (m_holds.contains(std::pair{request.method, request.rawPath})) {
        m_held.append(exchange);
        return;
    }
    route(exchange);
}

bool FakeService::answerScripted(HttpExchange& exchange)
{
    const RecordedRequest& request = exchange.request();
    for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
        if (it->method != request.method || it->rawPath != request.rawPath)
            continue;
        exchange.reply(it->status, it->body);
        // With a count of 2 the first answer lowers it to 1 and the second to 0, which removes the
        // entry. The reply comes first because it reads the entry's body.
        if (it->times > 0 && --it->times == 0)
            m_scripted.erase(it);
        return true;
    }
    return false;
}

void FakeService::route(const std::shared_ptr<HttpExchange>& exchange)
{
    // Scripted answers come before the token check, so they also work for a call without a valid
    // token, and such a call is not noted as refused.
    if (answerScripted(*exchange))
        return;
    const RecordedRequest& request = exchange->request();
    const QStringList& path = request.segments;
    if (path.size() == 3 && path[0] == QLatin1String("oauth") && path[2] == QLatin1String("authorize"))
        return authorize(*exchange, path[1]);
    if (path.size() < 3 || path[0] != QLatin1String("api") || path[1] != QLatin1String("v1"))
        return replyDetail(*exchange, 404, QStringLiteral("Not Found"));
    const QString area = path[2];
    if (area == QLatin1String("auth") && path.size() == 5 && path[3] == kApple &&
        path[4] == QLatin1String("callback"))
        return appleCallback(*exchange);
    // These calls are how a client gets its tokens, so they need none. Resending the confirmation
    // is the exception and goes on to the bearer check.
    if (area == QLatin1String("auth") && path.size() >= 4 && request.method == "POST" &&
        path.mid(3).join('/') != QLatin1String("resend-confirmation"))
        return authRoute(*exchange, path.mid(3).join('/'));

    const QString email = bearerEmail(request);
    const QByteArray call = request.method + ' ' + request.rawPath;
    if (email.isEmpty()) {
        // Noted once per refusal and removed once per accepted repeat, so two refused calls to one
        // path need two retries before isLatestSession() can be true.
        m_refusedAwaitingRetry.append(call);
        return replyDetail(*exchange, 401, QStringLiteral("Not authenticated"));
    }
    m_refusedAwaitingRetry.removeOne(call);
    Account& account = m_accounts[email];
    const QString rest = path.mid(2).join('/');
    if (request.method == "POST" && rest == QLatin1String("auth/resend-confirmation"))
        return exchange->reply(204);
    if (request.method == "GET" && rest == QLatin1String("users/me"))
        return exchange->replyJson(200, QJsonDocument(account.me));
    if (request.method == "PATCH" && rest == QLatin1String("users/me/profile")) {
        const QJsonObject patch = request.json();
        for (auto it = patch.begin(); it != patch.end(); ++it)
            account.me.insert(it.key(), it.value());
        return exchange->replyJson(200, QJsonDocument(account.me));
    }
    if (request.method == "PATCH" && rest == QLatin1String("users/me/device")) {
        account.device = request.json();
        return exchange->reply(204);
    }
    if (request.method == "POST" && rest == QLatin1String("reports"))
        return exchange->replyJson(201, QJsonDocument(QJsonObject{{"ok", true}}));
    // The stream outlives this call, so it needs the shared pointer; the routes that answer at
    // once take a reference.
    if (request.method == "GET" && rest == QLatin1String("events"))
        return openEventStream(exchange);
    if (area == QLatin1String("glossary"))
        return glossaryRoute(*exchange, email);
    replyDetail(*exchange, 404, QStringLiteral("Not Found"));
}

void FakeService::authRoute(HttpExchange& exchange, const QString& action)
{
    const QJsonObject body = exchange.request().json();
    const QString email = body.value("email").toString();
    if (action == QLatin1String("login")) {
        const auto account = m_accounts.constFind(email);
        if (account == m_accounts.cend() || account->password != body.value("password").toString())
            return replyDetail(exchange, 401, QStringLiteral("Invalid credentials"));
        return exchange.replyJson(200, QJsonDocument(authResult(email, false)));
    }
    if (action == QLatin1String("register")) {
        if (m_accounts.contains(email))
            return replyDetail(exchange, 409, QStringLiteral("Email already registered"));
        // Seven characters are refused and eight accepted. The detail here is a list of items
        // naming the field, where replyDetail() sends plain text.
        if (body.value("password").toString().size() < 8) {
            const QJsonArray items{
                QJsonObject{{"loc", QJsonArray{"body", "password"}}, {"msg", "password too short"}}};
            return exchange.replyJson(422, QJsonDocument(QJsonObject{{"detail", items}}));
        }
        addAccount(email, body.value("password").toString(), body.value("displayName").toString());
        // addAccount() marks the email as confirmed and sets a fixed date, so both are replaced
        // for a fresh registration.
        setProfileValue(email, QStringLiteral("emailConfirmed"), false);
        m_accounts[email].me.insert("memberSince", isoNow());
        return exchange.replyJson(200, QJsonDocument(authResult(email, true)));
    }
    if (action == QLatin1String("forgot-password"))
        return exchange.reply(204);
    if (action == QLatin1String("refresh")) {
        const QString token = body.value("refreshToken").toString();
        // take() makes a refresh token good for one use: sending it twice gives a 401 the second
        // time.
        const QString owner = m_refreshTokens.take(token);
        if (owner.isEmpty())
            return replyDetail(exchange, 401, QStringLiteral("Invalid refresh token"));
        return exchange.replyJson(200, QJsonDocument(authResult(owner, false)));
    }
    if (action == QLatin1String("apple")) {
        const QString appleEmail = email.isEmpty() ? oauthAccount(kApple) : email;
        if (!m_accounts.contains(appleEmail))
            addAccount(appleEmail, {}, body.value("fullName").toString(), kApple);
        return exchange.replyJson(200, QJsonDocument(authResult(appleEmail, false)));
    }
    const QString codeKey =
        action == QLatin1String("apple/complete") ? QStringLiteral("loginCode") : QStringLiteral("code");
    // What is left are code logins. The code is taken before it is checked, so a failed attempt
    // uses it up too. An unknown code gives an empty provider and ends in the 401 below.
    const PendingCode pending = m_codes.take(body.value(codeKey).toString());
    const QString provider = action == QLatin1String("apple/complete") ? kApple : action;
    if (pending.provider != provider || pending.provider.isEmpty())
        return replyDetail(exchange, 401, QStringLiteral("Invalid authorization code"));
    // Only Google logins are tied to the caller: the verifier must hash to the challenge given to
    // authorize(), and the redirect address must be the same text.
    if (provider == kGoogle && (s256(body.value("codeVerifier").toString()) != pending.challenge ||
                                body.value("redirectUri").toString() != pending.redirectUri))
        return replyDetail(exchange, 401, QStringLiteral("PKCE verification failed"));
    const bool isNew = !m_accounts.contains(pending.email);
    if (isNew)
        addAccount(pending.email, {}, pending.email.section('@', 0, 0), provider);
    exchange.replyJson(200, QJsonDocument(authResult(pending.email, isNew)));
}

void FakeService::authorize(HttpExchange& exchange, const QString& provider)
{
    const QUrlQuery& query = exchange.request().query;
    const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
    QString redirectUri = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    if (redirectUri.isEmpty() || query.queryItemValue("response_type").isEmpty())
        return replyDetail(exchange, 400, QStringLiteral("redirect_uri and response_type are required"));
    QUrl target(redirectUri);
    QUrlQuery answer;
    // The error is cleared as it is used, so only one authorization fails, and no code is issued
    // for it.
    if (!m_nextAuthorizationError.isEmpty()) {
        answer.addQueryItem("error", std::exchange(m_nextAuthorizationError, {}));
    } else {
        PendingCode pending{provider, oauthAccount(provider), {}, redirectUri};
        if (provider == kGoogle) {
            if (query.queryItemValue("code_challenge_method") != QLatin1String("S256"))
                return replyDetail(exchange, 400, QStringLiteral("S256 code challenge required"));
            pending.challenge = query.queryItemValue("code_challenge", QUrl::FullyDecoded);
        }
        answer.addQueryItem("code", newCode(pending));
    }
    answer.addQueryItem("state", state);
    target.setQuery(answer);
    exchange.redirect(target.toString(QUrl::FullyEncoded));
}

// Stands in for Apple's form post to the service: the service trades Apple's code for a one-time
// login code and sends the browser on to the app.
void FakeService::appleCallback(HttpExchange& exchange)
{
    const RecordedRequest& request = exchange.request();
    const QUrlQuery form =
        request.method == "POST" ? QUrlQuery(QString::fromUtf8(request.body)) : request.query;
    QUrlQuery answer;
    const QString error = form.queryItemValue("error", QUrl::FullyDecoded);
    // Used up even when the form reports an error; a missing or unknown code gives an empty
    // provider and so invalid_grant.
    const PendingCode pending = m_codes.take(form.queryItemValue("code", QUrl::FullyDecoded));
    if (!error.isEmpty() || pending.provider != kApple) {
        answer.addQueryItem("error", error.isEmpty() ? QStringLiteral("invalid_grant") : error);
    } else {
        // The same pending login moves on under a new code: apple-code-1 from authorize() may
        // become apple-code-2, which auth/apple/complete redeems.
        answer.addQueryItem("login_code", newCode(pending));
    }
    answer.addQueryItem("state", form.queryItemValue("state", QUrl::FullyDecoded));
    QUrl target(QStringLiteral("murlowe://oauth/apple"));
    target.setQuery(answer);
    exchange.redirect(target.toString(QUrl::FullyEncoded));
}

void FakeService::glossaryRoute(HttpExchange& exchange, const QString& email)
{
    const RecordedRequest& request = exchange.request();
    QJsonArray& entries = m_accounts[email].glossary;
    const QStringList path = request.segments.mid(3);
    if (path.isEmpty() && request.method == "GET")
        return exchange.replyJson(200, QJsonDocument(entries));
    if (path.isEmpty() && request.method == "POST") {
        const QJsonObject body = request.json();
        const QString term = body.value("term").toString().trimmed();
        if (term.isEmpty())
            return replyDetail(exchange, 422, QStringLiteral("term must not be empty"));
        const QString variant = body.value("variant").toString().trimmed();
        // A term already present, ignoring case, is extended and answered with 200, while a new
        // one gets 201. An empty variant, a known one or the term itself in other case is not
        // added.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QJsonObject entry = entries[i].toObject();
            if (entry.value("term").toString().compare(term, Qt::CaseInsensitive) != 0)
                continue;
            QJsonArray variants = entry.value("variants").toArray();
            const bool known = std::any_of(variants.begin(), variants.end(), [&](const QJsonValue& value) {
                return value.toString().compare(variant, Qt::CaseInsensitive) == 0;
            });
            if (!variant.isEmpty() && !known && variant.compare(term, Qt::CaseInsensitive) != 0)
                variants.append(variant);
            entry.insert("variants", variants);
            entries[i] = entry;
            return exchange.replyJson(200, QJsonDocument(entry));
        }
        QJsonArray variants;
        if (!variant.isEmpty() && variant.compare(term, Qt::CaseInsensitive) != 0)
            variants.append(variant);
        const QJsonObject entry{
            {"id", QStringLiteral("g%1").arg(++m_serial)}, {"term", term}, {"variants", variants}};
        entries.append(entry);
        return exchange.replyJson(201, QJsonDocument(entry));
    }
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const QJsonValue& value) {
        return value.toObject().value("id").toString() == path.value(0);
    });
    // The shape of the call is checked before the lookup result, so a wrong method gives "Not
    // Found" and a right one with an unknown id "Term not found".
    if (request.method != "DELETE" || path.size() > 2 ||
        (path.size() == 2 && path[1] != QLatin1String("variants")))
        return replyDetail(exchange, 404, QStringLiteral("Not Found"));
    if (found == entries.end())
        return replyDetail(exchange, 404, QStringLiteral("Term not found"));
    if (path.size() == 1) {
        entries.erase(found);
        return exchange.reply(204);
    }
    QJsonObject entry = found->toObject();
    // The variant to remove comes in the DELETE body. One that is not listed changes nothing and
    // still answers 200, and the entry stays when its last variant goes.
    const QString variant = request.json().value("variant").toString();
    QJsonArray kept;
    for (const QJsonValue& value : entry.value("variants").toArray()) {
        if (value.toString().compare(variant, Qt::CaseInsensitive) != 0)
            kept.append(value);
    }
    entry.insert("variants", kept);
    *found = entry;
    exchange.replyJson(200, QJsonDocument(entry));
}

void FakeService::openEventStream(const std::shared_ptr<HttpExchange>& exchange)
{
    exchange->beginStream(200, "text/event-stream");
    exchange->streamChunk(": connected\n\n");
    // Added before the signal, so a receiver can send an event to this stream at once.
    m_streams.append(exchange);
    emit eventStreamOpened();
}

// The scheme is matched with its case. A missing header and an unknown token both give an empty
// email, which route() answers with 401.
QString FakeService::bearerEmail(const RecordedRequest& request) const
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return {};
    return m_accessTokens.value(QString::fromUtf8(authorization.mid(7)));
}

// Each call starts a new session, so call it once per answer, and after the account exists, as its
// profile goes into the result.
QJsonObject FakeService::authResult(const QString& email, bool isNew)
{
    const Tokens tokens = issueTokens(email);
    QJsonObject result{{"token", tokens.access}, {"refreshToken", tokens.refresh}, {"user", me(email)}};
    if (isNew)
        result.insert("isNew", true);
    return result;
}

QString FakeService::oauthAccount(const QString& provider)
{
    return m_oauthAccounts.value(provider, provider + QStringLiteral(".user@example.test"));
}

QString FakeService::newCode(const PendingCode& pending)
{
    const QString code = QStringLiteral("%1-code-%2").arg(pending.provider).arg(++m_serial);
    m_codes.insert(code, pending);
    return code;
}

void FakeService::replyDetail(HttpExchange& exchange, int status, const QString& detail)
{
    exchange.replyJson(status, QJsonDocument(QJsonObject{{"detail", detail}}));
}
