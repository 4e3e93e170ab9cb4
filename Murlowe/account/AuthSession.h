#pragma once

#include "Murlowe/account/AccountServiceKind.h"
#include "Murlowe/account/EventStreamClient.h"
#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/account/User.h"
#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/base/ProfilePatch.h"
#include "Murlowe/base/Scheduler.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

class ClientSessionControl;
class QException;
class SecretStore;
class ToastCenter;
class UserDefaults;
class WebOAuthSession;

struct AuthSessionServices {
    std::shared_ptr<APIClientProtocol> api;
    // The client's own session state, ended at sign-out; null for a client that keeps none.
    ClientSessionControl* clientControl;
    Scheduler& scheduler;
    ToastCenter& toasts;
    UserDefaults& defaults;
    SecretStore& secrets;
    OAuthClientSettings oauth;
    // Where the browser sign-ins wait for their callbacks.
    WebOAuthSession& webSignIns;
    // The real service pushes events and sends a new account a confirmation link; the demo
    // client does neither.
    AccountServiceKind kind;
};

// The one account session: who is signed in, the sign-ins, keeping the profile current (every
// minute, on activation, on wake and on each event-stream connection) and sign-out. Main thread.
class AuthSession : public QObject {
    Q_OBJECT
public:
    using Services = AuthSessionServices;

    explicit AuthSession(Services services, QObject* parent = nullptr);
    ~AuthSession() override;

    static constexpr double kPollIntervalSeconds = 60.0;

    const std::optional<User>& user() const { return m_user; }
    bool isSignedIn() const { return m_user.has_value(); }
    bool isAuthenticating() const { return m_isAuthenticating; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Reloads the profile when signed in; never fails.
    QFuture<void> refresh();
    // The machine woke from sleep: reloads the profile and asks for an update check.
    void systemDidWake();
    void signOut();

    void signIn(AuthProvider provider, const std::optional<QString>& email,
                const std::optional<QString>& password,
                const std::optional<QString>& displayName = std::nullopt);
    void registerAccount(const QString& email, const QString& password, const QString& name);
    void markEmailUnconfirmed();
    void markEmailConfirmed();
    void resendConfirmationEmail();
    // Fails with the client's error; does nothing while signed out.
    QFuture<void> saveProfile(const ProfilePatch& patch);

    void signInWithGoogle();
    void signInWithYandex();
    void signInWithApple();
    // The in-app Cancel of a browser sign-in that waits for its callback.
    void cancelWebSignIn();
    bool isWaitingForBrowser() const;

    bool isPolling() const { return m_polling; }
    bool isStreaming() const { return m_eventStream && m_eventStream->isRunning(); }
    EventStreamClient& eventStream();

signals:
    // The user signed in or out, or their profile changed; never for a refresh that changed nothing.
    void userChanged();
    void isAuthenticatingChanged();
    void lastErrorChanged();
    // Subsystem 12's silent update check: on "update_available", each stream connection and each wake.
    void silentUpdateCheckRequested();
    // The service's event stream (re)connected: the service is reachable again.
    void eventStreamConnected();

private:
    using ErrorMapper = std::function<std::optional<QString>(const QException& failure)>;
    using AfterSuccess = std::function<void(const AuthResult& result)>;

    void performAuth(ErrorMapper mapper, AfterSuccess afterSuccess,
                     std::function<QFuture<AuthResult>()> call);
    void applySignIn(const AuthResult& result);
    void failSignIn(const QString& message);
    template <typename Result, typename Exchange>
    void webSignIn(QFuture<Result> flow, const QString& failureKey, Exchange exchange);
    void startUpkeep();
    void startPolling();
    void stopPolling();
    void syncDeviceProfileIfVersionChanged();
    void sendDeviceInfo();
    void setUser(std::optional<User> user);
    void adoptProfile(const Me& me);
    void setEmailConfirmed(bool confirmed);
    void setAuthenticating(bool authenticating);
    void setLastError(std::optional<QString> message);
    void onKeyring(std::function<void()> work);

    std::shared_ptr<APIClientProtocol> m_api;
    ClientSessionControl* m_clientControl;
    Scheduler& m_scheduler;
    ToastCenter& m_toasts;
    UserDefaults& m_defaults;
    SecretStore& m_secrets;
    const OAuthClientSettings m_oauth;
    WebOAuthSession& m_webSignIns;
    const AccountServiceKind m_kind;

    std::optional<User> m_user;
    bool m_isAuthenticating = false;
    std::optional<QString> m_lastError;
    quint64 m_generation = 0; // a sign-in or sign-out makes answers begun before it stale
    bool m_polling = false;
    ScheduledCall m_pollTick;
    std::unique_ptr<EventStreamClient> m_eventStream;
    QThreadPool m_keyring; // one thread: keyring writes and deletions stay in order, off this thread
};
