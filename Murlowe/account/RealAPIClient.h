#pragma once

#include "Murlowe/account/ClientSessionControl.h"
#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/base/APIError.h"
#include "Murlowe/base/WorkerThread.h"

#include <QJsonObject>
#include <QObject>
#include <QPromise>
#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class SecretStore;
class UserDefaults;

struct RealAPIClientOptions {
    // Seconds of a clock that stands still while the machine sleeps.
    std::function<double()> uptimeSeconds;
    // The report name of the recognition engine that would run now; the app wires it.
    std::function<QString()> activeEngineName;
};

// The client of the account service's HTTP API. Its state (the access token in memory, the one
// shared token refresh) lives on its own thread; the refresh token is read from the keyring each
// time a refresh starts. A request answered 401 is repeated once after a refresh.
class RealAPIClient final : public APIClientProtocol, public ClientSessionControl {
public:
    using Options = RealAPIClientOptions;

    RealAPIClient(SecretStore& secrets, UserDefaults& defaults, Options options);
    ~RealAPIClient() override;

    static constexpr double kRefreshDebounceSeconds = 30.0;

    QFuture<AuthResult> login(const QString& email, const QString& password) override;
    QFuture<AuthResult> registerAccount(const QString& email, const QString& password,
                                        const QString& name) override;
    QFuture<AuthResult> oauthExchange(AuthProvider provider, const QString& code) override;
    QFuture<AuthResult> appleSignIn(const QString& identityToken, const std::optional<QString>& fullName,
                                    const std::optional<QString>& email) override;
    QFuture<AuthResult> appleComplete(const QString& loginCode) override;
    QFuture<AuthResult> googleSignIn(const QString& code, const QString& codeVerifier,
                                     const QString& redirectURI) override;
    QFuture<AuthResult> yandexSignIn(const QString& code) override;
    QFuture<void> forgotPassword(const QString& email) override;
    QFuture<void> resendConfirmation() override;
    QFuture<AuthResult> refresh(const QString& refreshToken) override;
    QFuture<Me> me() override;
    QFuture<Me> updateProfile(const ProfilePatch& patch) override;
    QFuture<std::optional<QString>> currentAccessToken() override;
    QFuture<QString> refreshAccessToken() override;
    QFuture<QList<GlossaryEntry>> glossary() override;
    QFuture<GlossaryEntry> upsertGlossary(const QString& term,
                                          const std::optional<QString>& variant) override;
    QFuture<GlossaryEntry> removeVariant(const QString& termId, const QString& variant) override;
    QFuture<void> deleteGlossary(const QString& id) override;
    QFuture<void> submitReport(const QString& kind, const QString& message, const QString& severity,
                               const QString& inputModel,
                               const std::optional<QMap<QString, QString>>& context) override;
    QFuture<void> sendDeviceInfo() override;

    void endSession() override;

private:
    struct Call {
        QByteArray method;
        QByteArray path; // percent-encoded, beginning with "/"
        std::optional<QByteArray> body;
        bool requiresAuth = true;
    };
    struct Answer {
        std::optional<APIError> error;
        QByteArray bytes;
    };
    struct RefreshRun;
    using AnswerHandler = std::function<void(const Answer&)>;
    using RefreshHandler = std::function<void(const std::optional<APIError>&)>;

    template <typename T> QFuture<T> onWorker(std::function<void(const std::shared_ptr<QPromise<T>>&)> work);
    template <typename T, typename Decode> QFuture<T> decoded(Call call, Decode decode);
    QFuture<void> withoutResult(Call call);
    QFuture<AuthResult> signIn(const QByteArray& path, const QJsonObject& body);
    static std::optional<QByteArray> glossaryPath(const QString& id, const QByteArray& suffix = {});

    // Worker thread only.
    void performHttpCall(const Call& call, AnswerHandler done);
    void rawRequest(const Call& call, AnswerHandler done);
    void ensureRefreshed(RefreshHandler done);
    void performRefresh(const std::shared_ptr<RefreshRun>& run);
    void finishRefresh(const std::shared_ptr<RefreshRun>& run, const std::optional<APIError>& error);
    void storeAuth(const AuthResult& result);
    void clearAuth();

    SecretStore& m_secrets;
    UserDefaults& m_defaults;
    Options m_options;
    std::atomic<quint64> m_generation{0}; // a new sign-in or a sign-out starts a new one

    // Worker thread only.
    std::optional<QString> m_accessToken;
    std::optional<double> m_lastTokenUptime;
    std::shared_ptr<RefreshRun> m_refresh;

    // Last, so that it stops before anything its work touches goes away.
    WorkerThread<QNetworkAccessManager> m_worker;
};
