#pragma once

#include "tests/support/FakeHttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QTimer>
#include <memory>

// The account service on 127.0.0.1, speaking its HTTP API as the app uses it: sign-in by e-mail,
// sign-up, the three browser sign-ins (with an authorize page that redirects to the app's scheme,
// and PKCE checked for Google), token refresh with rotation, the profile, the device profile, the
// glossary, reports and the server-sent event stream with keep-alives. Every request is recorded.
// Tests script faults with respond() and slow answers with hold(); a developer can point the app
// at it with "--api-base".
class FakeService : public QObject {
    Q_OBJECT
public:
    struct Tokens {
        QString access;
        QString refresh;
    };

    explicit FakeService(QObject* parent = nullptr);
    ~FakeService() override;

    bool start(quint16 port = 0);
    // The service goes down: connections refused, open ones (the event stream, held requests)
    // cut. Accounts, tokens and glossaries stay for a start() on the same port.
    void stop();
    QUrl baseUrl() const; // "http://127.0.0.1:<port>", no path

    // Accounts. Optional profile members ("firstName", "emailConfirmed", ...) live in the profile.
    void addAccount(const QString& email, const QString& password, const QString& displayName = {},
                    const QString& provider = QStringLiteral("email"));
    bool hasAccount(const QString& email) const;
    QJsonObject me(const QString& email) const;
    void setProfileValue(const QString& email, const QString& key, const QJsonValue& value);
    QJsonObject deviceInfo(const QString& email) const;
    Tokens issueTokens(const QString& email);
    void expireAccessTokens();
    void revokeRefreshTokens();
    bool isRefreshTokenValid(const QString& token) const { return m_refreshTokens.contains(token); }
    // `refreshToken` is the one live refresh token of `email`, and every request refused for want of
    // an access token has come again with one: a client holding it has no refresh coming, so killing
    // it now cannot leave it with a token the service has already replaced.
    bool isLatestSession(const QString& email, const QString& refreshToken) const;

    // The glossary of an account: entries {"id", "term", "variants"}.
    QJsonArray glossary(const QString& email) const;
    void setGlossary(const QString& email, const QJsonArray& entries);

    // The account the browser sign-ins of a provider ("google", "yandex", "apple") sign in; made on use.
    void setOAuthAccount(const QString& provider, const QString& email);
    // The next authorize request answers with this "error" instead of a code.
    void failNextAuthorization(const QString& error);
    QString googleClientId() const { return QStringLiteral("100000000001-fakeclient.apps.example"); }

    // Scripted answers: the next `times` requests of the method and raw path (no query) get this
    // answer; times -1 answers every one until clearResponses().
    void respond(const QByteArray& method, const QByteArray& rawPath, int status, const QByteArray& body = {},
                 int times = 1);
    void clearResponses();
    // Held requests wait unanswered until release().
    void hold(const QByteArray& method, const QByteArray& rawPath);
    void release(const QByteArray& method, const QByteArray& rawPath);
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Forgets the held requests unanswered and unprocessed, and holds nothing more: as a service
    // that lost them when their sender died.
    void dropHeld();

    // The event stream.
    void setKeepAliveIntervalMs(int intervalMs);
    void sendEvent(const QString& type);
    void pushEventBytes(const QByteArray& bytes);
    void closeEventStreams();
    int openEventStreams() const;

    // The latest requests received, at most kKeptRequests of them.
    QList<RecordedRequest> requests() const { return m_requests; }
    static constexpr qsizetype kKeptRequests = 2000;
    QList<RecordedRequest> requests(const QByteArray& method, const QByteArray& rawPath) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const RecordedRequest& request);
    void eventStreamOpened();

private:
    struct Account {
        QString password;
        QJsonObject me;
        QJsonArray glossary;
        QJsonObject device;
    };
    struct Scripted {
        QByteArray method;
        QByteArray rawPath;
        int status = 0;
        QByteArray body;
        int times = 0;
    };
    struct PendingCode {
        QString provider;
        QString email;
        QString challenge;
        QString redirectUri;
    };

    void handle(const std::shared_ptr<HttpExchange>& exchange);
    void route(const std::shared_ptr<HttpExchange>& exchange);
    bool answerScripted(HttpExchange& exchange);
    void authRoute(HttpExchange& exchange, const QString& action);
    void authorize(HttpExchange& exchange, const QString& provider);
    void appleCallback(HttpExchange& exchange);
    void glossaryRoute(HttpExchange& exchange, const QString& email);
    void openEventStream(const std::shared_ptr<HttpExchange>& exchange);
    QString bearerEmail(const RecordedRequest& request) const;
    QJsonObject authResult(const QString& email, bool isNew);
    QString oauthAccount(const QString& provider);
    QString newCode(const PendingCode& pending);
    void replyDetail(HttpExchange& exchange, int status, const QString& detail);

    FakeHttpServer m_server;
    QMap<QString, Account> m_accounts;
    QHash<QString, QString> m_accessTokens;  // token -> e-mail
    QHash<QString, QString> m_refreshTokens; // token -> e-mail
    QHash<QString, PendingCode> m_codes;
    QHash<QString, QString> m_oauthAccounts;
    QString m_nextAuthorizationError;
    QList<Scripted> m_scripted;
    QList<std::pair<QByteArray, QByteArray>> m_holds;
    QList<std::shared_ptr<HttpExchange>> m_held;
    QList<std::shared_ptr<HttpExchange>> m_streams;
    QTimer m_keepAlive;
    QList<RecordedRequest> m_requests;
    int m_serial = 0;
    QList<QByteArray> m_refusedAwaitingRetry; // "METHOD /raw/path" of each
};
