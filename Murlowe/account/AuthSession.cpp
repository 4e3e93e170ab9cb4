/*
 * Moves one account between signed out and signed in and keeps the stored copy in step. Password
 * sign-ins and sign-ups go straight to performAuth; browser sign-ins pass through webSignIn first
 * and then join it. A success lands in applySignIn, which stores tokens and profile and starts the
 * upkeep, and signOut undoes that. Profile requests remember m_generation and drop an answer that
 * arrives after it has moved. Token storage runs on a one-thread pool, while m_user and the
 * signals stay on the session's own thread.
 */
#include "Murlowe/account/AuthSession.h"

#include "Murlowe/account/APIErrorText.h"
#include "Murlowe/account/ClientSessionControl.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/base/APIError.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SystemLog.h"

#include <QGuiApplication>
#include <QTimer>
#include <QtConcurrent>

namespace {

// Futures hand failures over as QException; ours are Failure underneath.
const APIError* apiErrorOf(const QException& failure)
{
    // The returned pointer refers into the exception, so it must not be kept after the failure
    // handler returns.
    if (const auto* api = dynamic_cast<const FailureOf<APIError>*>(&failure))
        return &api->error();
    return nullptr;
}

QString describe(const QException& failure)
{
    if (const APIError* error = apiErrorOf(failure))
        return logText(*error);
    return failureText(failure);
}

// A Failure brings its own localized text; an exception of another type is shown as the general
// network error.
QString userText(const QException& failure)
{
    if (const auto* known = dynamic_cast<const Failure*>(&failure))
        return known->localizedDescription();
    return L(QStringLiteral("error.network"));
}

} // namespace

AuthSession::AuthSession(Services services, QObject* parent)
    : QObject(parent), m_api(std::move(services.api)), m_clientControl(services.clientControl),
      m_scheduler(services.scheduler), m_toasts(services.toasts), m_defaults(services.defaults),
      m_secrets(services.secrets), m_oauth(std::move(services.oauth)), m_webSignIns(services.webSignIns),
      m_kind(services.kind)
{
    m_keyring.setMaxThreadCount(1);
    // The stored profile makes the user signed in before the service has answered; a later refresh
    // corrects it or, when unauthorized, signs out.
    m_user = UserStore::load();

    // Without a QGuiApplication the cast gives null and activation triggers no refresh; polling
    // still does.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        refresh();
                });
    }

    if (m_user) {
        startUpkeep();
    } else {
        // A refresh token without a stored profile belongs to nobody we know: drop it.
        onKeyring([secrets = &m_secrets] { TokenStore::clearTokens(*secrets); });
    }
}

void AuthSession::systemDidWake()
{
    refresh();
    emit silentUpdateCheckRequested();
}

AuthSession::~AuthSession()
{
    m_pollTick.cancel();
    // Queued keyring jobs hold a pointer to the secret store, which the session only borrows.
    // Waiting here lets a last save or deletion finish while that store is still expected to
    // exist.
    m_keyring.waitForDone();
}

// Creates the client on first use, so a demo session that never signs out does not build one. The
// token callbacks share ownership of the API client rather than reaching through the session.
EventStreamClient& AuthSession::eventStream()
{
    if (!m_eventStream) {
        const std::shared_ptr<APIClientProtocol> api = m_api;
        m_eventStream = std::make_unique<EventStreamClient>([api] { return api->currentAccessToken(); },
                                                            [api] { return api->refreshAccessToken(); },
                                                            [this](const QString& type) {
                                                                if (type == QLatin1String("update_available"))
                                                                    emit silentUpdateCheckRequested();
                                                            },
                                                            [this] {
                                                                // Deferred to the event loop so that the refresh and
                                                                // the signals run after the stream's header handler
                                                                // has returned, not inside it. With the session as
                                                                // context, the call is dropped if the session is
                                                                // gone by then.
                                                                QTimer::singleShot(0, this, [this] {
                                                                    refresh();
                                                                    emit silentUpdateCheckRequested();
                                                                    emit eventStreamConnected();
                                                                });
                                                            },
                                                            this);
    }
    return *m_eventStream;
}

// The work runs on the pool's thread, so it must carry copies of what it needs and must not touch
// m_user or emit signals.
void AuthSession::onKeyring(std::function<void()> work)
{
    QThreadPool* pool = &m_keyring;
    pool->start(std::move(work));
}

// Takes the call as a function so that the busy flag is set and the old error cleared before the
// request begins. A mapper may turn a failure into a text of its own; an absent mapper or a
// nullopt from it falls back to userText.
void AuthSession::performAuth(ErrorMapper mapper, AfterSuccess afterSuccess,
                              std::function<QFuture<AuthResult>()> call)
{
    setAuthenticating(true);
    setLastError(std::nullopt);
    // Each branch ends the sign-in itself: a step chained after onFailed would also run when the call
    // is cancelled, as it is while this session is being destroyed.
    guarded(this, call())
        .then([this, afterSuccess](const AuthResult& result) {
            applySignIn(result);
            // Runs after applySignIn because a step such as markEmailUnconfirmed does nothing
            // until m_user is set.
            if (afterSuccess)
                afterSuccess(result);
            setAuthenticating(false);
        })
        .onFailed([this, mapper](const QException& failure) {
            std::optional<QString> message = mapper ? mapper(failure) : std::nullopt;
            failSignIn(message.value_or(userText(failure)));
            setAuthenticating(false);
        });
}

void AuthSession::applySignIn(const AuthResult& result)
{
    onKeyring([secrets = &m_secrets, result] { TokenStore::save(result, *secrets); });
    // Raised before the user changes, so a profile answer still under way for the previous user
    // cannot overwrite the new one.
    ++m_generation;
    setUser(User::fromMe(result.user));
    UserStore::save(*m_user);
    startUpkeep();
}

void AuthSession::failSignIn(const QString& message)
{
    setLastError(message);
    m_toasts.showError(message);
}

void AuthSession::startUpkeep()
{
    startPolling();
    if (m_kind == AccountServiceKind::real)
        eventStream().start();
    sendDeviceInfo();
}

void AuthSession::sendDeviceInfo()
{
    m_api->sendDeviceInfo();
}

// A signed-out call gives a finished future without a request. Otherwise the answer counts only
// for the sign-in it was asked for: if the request left at generation 3 and a sign-out made it 4,
// both success and failure are ignored, so a late unauthorized cannot end a newer session.
QFuture<void> AuthSession::refresh()
{
    if (!isSignedIn())
        return QtFuture::makeReadyFuture();
    const quint64 generation = m_generation;
    return guarded(this, m_api->me())
        .then([this, generation](const Me& me) {
            if (generation != m_generation || !m_user)
                return;
            adoptProfile(me);
            syncDeviceProfileIfVersionChanged();
        })
        .onFailed([this, generation](const QException& failure) {
            if (generation != m_generation || !m_user)
                return;
            const APIError* error = apiErrorOf(failure);
            // Only this error ends the session. Others, such as a lost network, are logged and
            // leave the user signed in for the next refresh to try again.
            if (error && *error == APIError::unauthorized()) {
                SystemLog::warning(
                    QStringLiteral("Murlowe: session refresh — unauthorized, forcing sign out"));
                m_toasts.showError(L(QStringLiteral("error.auth_expired")));
                signOut();
                return;
            }
            SystemLog::warning(QStringLiteral("Murlowe: session refresh failed — ") + describe(failure));
        });
}

// The generation moves first, so slots reacting to userChanged already find older answers stale.
// The token deletion queues behind a save from an earlier sign-in and therefore has the last word.
void AuthSession::signOut()
{
    ++m_generation;
    setUser(std::nullopt);
    UserStore::clear();
    onKeyring([secrets = &m_secrets] { TokenStore::clearTokens(*secrets); });
    if (m_clientControl)
        m_clientControl->endSession();
    stopPolling();
    eventStream().stop();
}

void AuthSession::startPolling()
{
    m_polling = true;
    // Each tick schedules its successor before it refreshes, so a failed request does not break
    // the chain. If that refresh ends in a sign-out, stopPolling cancels the tick already waiting.
    m_pollTick = m_scheduler.schedule(kPollIntervalSeconds, [this] {
        startPolling();
        refresh();
    });
}

void AuthSession::stopPolling()
{
    m_polling = false;
    m_pollTick.cancel();
}

void AuthSession::syncDeviceProfileIfVersionChanged()
{
    if (m_defaults.stringValue(DeviceInfo::lastSentVersionKey) != DeviceInfo::appVersion())
        sendDeviceInfo();
}

// Emits even when the new value equals the old one, so a caller that wants silence must compare
// first, as adoptProfile does. It does not write to UserStore; callers save separately, after the
// signal.
void AuthSession::setUser(std::optional<User> user)
{
    m_user = std::move(user);
    emit userChanged();
}

void AuthSession::setAuthenticating(bool authenticating)
{
    m_isAuthenticating = authenticating;
    emit isAuthenticatingChanged();
}

void AuthSession::setLastError(std::optional<QString> message)
{
    m_lastError = std::move(message);
    emit lastErrorChanged();
}

// A missing email or password is sent as an empty string and left to the service to refuse.
// Unauthorized here means wrong credentials, hence its own text instead of the expired-session one
// used by refresh. The display name is ignored.
void AuthSession::signIn(AuthProvider provider, const std::optional<QString>& email,
                         const std::optional<QString>& password, const std::optional<QString>&)
{
    const QString address = email.value_or(QString());
    const QString secret = password.value_or(QString());
    performAuth(
        [](const QException& failure) -> std::optional<QString> {
            const APIError* error = apiErrorOf(failure);
            if (error && *error == APIError::unauthorized())
                return L(QStringLiteral("auth.error.invalid_credentials"));
            return std::nullopt;
        },
        {},
        [api = m_api, provider, address, secret] {
            // No screen passes another provider; the client has no generic code exchange and says so.
            if (provider != AuthProvider::Email)
                return api->oauthExchange(provider, QString());
            return api->login(address, secret);
        });
}

// Conflict and validation failures get texts that fit the sign-up form; other kinds keep the text
// from userText.
void AuthSession::registerAccount(const QString& email, const QString& password, const QString& name)
{
    performAuth(
        [](const QException& failure) -> std::optional<QString> {
            const APIError* error = apiErrorOf(failure);
            if (error && error->kind() == APIError::Kind::Conflict)
                return L(QStringLiteral("auth.error.email_taken"));
            if (error && error->kind() == APIError::Kind::Validation)
                return L(QStringLiteral("auth.error.register_failed"));
            return std::nullopt;
        },
        // Only a new account is unconfirmed, and only where a link was sent to confirm it; a failed
        // sign-up leaves whoever is signed in alone.
        [this](const AuthResult&) {
            if (m_kind == AccountServiceKind::real)
                markEmailUnconfirmed();
        },
        [api = m_api, email, password, name] { return api->registerAccount(email, password, name); });
}

void AuthSession::markEmailUnconfirmed()
{
    setEmailConfirmed(false);
}

void AuthSession::markEmailConfirmed()
{
    setEmailConfirmed(true);
}

// Changes the local copy and storage without asking the service. It works on a copy so that
// setUser replaces the whole value and announces it.
void AuthSession::setEmailConfirmed(bool confirmed)
{
    if (!m_user)
        return;
    User changed = *m_user;
    changed.emailConfirmed = confirmed;
    setUser(changed);
    UserStore::save(changed);
}

void AuthSession::resendConfirmationEmail()
{
    if (!isSignedIn())
        return;
    guarded(this, m_api->resendConfirmation())
        .then([this] { m_toasts.showSuccess(L(QStringLiteral("email_confirmation.sent_toast"))); })
        .onFailed([this](const QException& failure) {
            SystemLog::warning(QStringLiteral("Murlowe: resend confirmation failed — ") + describe(failure));
            m_toasts.showError(L(QStringLiteral("email_confirmation.send_failed_toast")));
        });
}

// There is no failure handler here, unlike in refresh, so the caller must handle the error. An
// answer made stale by a sign-out or new sign-in still completes the future successfully, but the
// local profile is left alone.
QFuture<void> AuthSession::saveProfile(const ProfilePatch& patch)
{
    if (!isSignedIn())
        return QtFuture::makeReadyFuture();
    const quint64 generation = m_generation;
    return guarded(this, m_api->updateProfile(patch)).then([this, generation](const Me& me) {
        if (generation != m_generation || !m_user)
            return;
        adoptProfile(me);
    });
}

// Needs m_user to be set, which both callers check first. The join date is the one field carried
// over; the rest, including the email confirmation, becomes what User::fromMe makes of the answer.
void AuthSession::adoptProfile(const Me& me)
{
    // A refreshed profile keeps the join date recorded at sign-in.
    User merged = User::fromMe(me);
    merged.memberSince = m_user->memberSince;
    // The minute's refresh mostly brings the profile back as it was: nothing to show or store then.
    if (merged == *m_user)
        return;
    setUser(merged);
    UserStore::save(merged);
}

// Works in two stages: the browser flow yields a result, then performAuth exchanges it for a
// sign-in. The busy flag rises only with the second stage; isWaitingForBrowser tells about the
// first. failureKey covers the browser stage, while a failed exchange is reported by performAuth.
template <typename Result, typename Exchange>
void AuthSession::webSignIn(QFuture<Result> flow, const QString& failureKey, Exchange exchange)
{
    guarded(this, flow)
        .then([this, exchange](const Result& result) {
            performAuth({}, {}, [api = m_api, exchange, result] { return exchange(*api, result); });
        })
        .onFailed([this, failureKey](const QException& failure) {
            const auto* web = dynamic_cast<const FailureOf<WebOAuthError>*>(&failure);
            // A sign-in the user cancelled ends quietly, with no toast and no change to the last
            // error.
            if (web && web->error().kind == WebOAuthError::Kind::canceled)
                return;
            failSignIn(L(failureKey));
        });
}

void AuthSession::signInWithGoogle()
{
    webSignIn(GoogleOAuth::signIn(m_webSignIns, m_oauth), QStringLiteral("auth.google.failed"),
              [](APIClientProtocol& api, const GoogleOAuth::Result& result) {
                  // An OAuth code exchange has to repeat the redirect address of the browser step
                  // and present the verifier made for it, so both travel with the code.
                  return api.googleSignIn(result.code, result.codeVerifier, result.redirectURI);
              });
}

void AuthSession::signInWithYandex()
{
    webSignIn(YandexOAuth::signIn(m_webSignIns, m_oauth), QStringLiteral("auth.yandex.failed"),
              [](APIClientProtocol& api, const YandexOAuth::Result& result) {
                  return api.yandexSignIn(result.code);
              });
}

void AuthSession::signInWithApple()
{
    webSignIn(AppleOAuth::signIn(m_webSignIns, m_oauth), QStringLiteral("auth.apple.failed"),
              [](APIClientProtocol& api, const AppleOAuth::Result& result) {
                  return api.appleComplete(result.loginCode);
              });
}

// Reaches the browser stage alone; an exchange already handed to performAuth carries on.
void AuthSession::cancelWebSignIn()
{
    m_webSignIns.cancelAll();
}

bool AuthSession::isWaitingForBrowser() const
{
    return m_webSignIns.isWaiting();
}
