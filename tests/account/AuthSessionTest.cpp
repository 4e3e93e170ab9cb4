/*
 * Drives an AuthSession through launch, sign-in, sign-up, refresh and sign-out, mostly with the
 * real API client talking to a fake service. Requests go from the session through the client to
 * that service, and the tests then look at the session, the stored profile, the keyring, the
 * toasts, the log and the recorded requests. Polling runs on a manual scheduler, so a tick comes
 * when a test advances it, while network answers and keyring changes come in their own time and
 * are waited for. A stored profile signs a new session in at launch, so profile and tokens are
 * cleared around each test.
 */
#include "Murlowe/account/AuthSession.h"

#include "AccountTestSupport.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/BrowserStandIn.h"
#include "tests/support/FakeService.h"
#include "tests/support/ListGlossary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingUrlOpener.h"
#include "tests/support/SessionServices.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace AccountTest;

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
const QString kPassword = QStringLiteral("correct-horse");

// Members are declared in the order they depend on each other: the defaults need the folder, the
// toasts need the scheduler, and the session uses nearly all of them, so it comes last and is
// destroyed first.
class AuthSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Goes before the token calls below, which need a keyring that accepts items.
        MURLOWE_REQUIRE(missingKeyring());
        ASSERT_TRUE(dataHome.isValid());
        ASSERT_TRUE(fake.start());
        qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
        fake.addAccount(kEmail, kPassword, QStringLiteral("Ann"));
        // The keyring belongs to the desktop session, not to this fixture, so tokens from an
        // earlier run could still be there. A leftover profile would start the test signed in.
        UserStore::clear();
        TokenStore::clearTokens(SecretStore::system());
        client = std::make_shared<RealAPIClient>(SecretStore::system(), defaults, RealAPIClient::Options());
    }
    void TearDown() override
    {
        // The session goes first, so that it is no longer there to write a profile or a token
        // after the two stores are cleared.
        session.reset();
        UserStore::clear();
        TokenStore::clearTokens(SecretStore::system());
        qunsetenv("MURLOWE_API_BASE");
    }
    AuthSession& makeSession() { return makeSession(webSignIns); }
    // Replaces the session, so a reference from an earlier call dangles afterwards. The new
    // session is built before the old one is destroyed; a test that needs the old one gone at that
    // moment resets it first.
    AuthSession& makeSession(WebOAuthSession& browserSignIns)
    {
        session = std::make_unique<AuthSession>(sessionServices(client, scheduler, toasts, defaults,
                                                                SecretStore::system(), browserSignIns,
                                                                oauthSettingsFor(fake)));
        return *session;
    }
    // Tells only that no sign-in is running, not that one succeeded. It is true at once if the
    // flag has not been raised yet, so a browser sign-in needs a wait for its outcome before this
    // one.
    bool signInSettles(AuthSession& s)
    {
        return QTest::qWaitFor([&] { return !s.isAuthenticating(); }, kWaitMs);
    }
    void signIn(AuthSession& s)
    {
        s.signIn(AuthProvider::Email, kEmail, kPassword);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.isSignedIn() && !s.isAuthenticating(); }, kWaitMs));
    }
    QString toastText() const { return toasts.current() ? toasts.current()->message : QString(); }
    // Counts since the start of the test or the last fake.clearRequests().
    qsizetype deviceUploads() const { return fake.requests("PATCH", "/api/v1/users/me/device").size(); }
    // Polls the keyring, because the stored token may change some time after the call that caused
    // it. An empty optional waits for the token to be gone.
    bool keyringSettles(std::optional<QString> expected)
    {
        return QTest::qWaitFor([&] { return TokenStore::refreshToken(SecretStore::system()) == expected; },
                               kWaitMs);
    }

    PrivateHome dataHome{PrivateHome::testApplication};
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    FakeService fake;
    ManualScheduler scheduler;
    ToastCenter toasts{scheduler};
    LogCapture logLines;
    // Plays the user's browser and hands the callback address back to the session. The lambda
    // names webSignIns, which is declared after it; that works because it runs during a sign-in,
    // when both members exist.
    BrowserStandIn browser{[this](const QUrl& callback) { webSignIns.deliverCallback(callback); }};
    WebOAuthSession webSignIns{browser};
    std::shared_ptr<RealAPIClient> client;
    std::unique_ptr<AuthSession> session;
};

} // namespace

// A refresh token without a stored profile signs nobody in and is removed from the keyring. A
// refresh while signed out finishes without sending a request.
TEST_F(AuthSessionTest, StartsSignedOutWithoutAProfileAndDropsAnOrphanRefreshToken)
{
    AuthResult orphan;
    orphan.refreshToken = QStringLiteral("orphan");
    TokenStore::save(orphan, SecretStore::system());
    AuthSession& s = makeSession();
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.isPolling());
    EXPECT_FALSE(s.isStreaming());
    EXPECT_TRUE(keyringSettles(std::nullopt));
    EXPECT_TRUE(settle(s.refresh()));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(logLines.lines().isEmpty());
}

TEST_F(AuthSessionTest, AnEmailSignInStartsTheUpkeepAndAStoredProfileSignsInAtLaunch)
{
    AuthSession& s = makeSession();
    signIn(s);
    EXPECT_EQ(s.user()->email, kEmail);
    EXPECT_EQ(s.lastError(), std::nullopt);
    EXPECT_TRUE(s.isPolling());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.openEventStreams() == 1; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deviceUploads() == 1; }, kWaitMs));
    EXPECT_EQ(UserStore::load(), s.user());
    EXPECT_TRUE(keyringSettles(TokenStore::refreshToken(SecretStore::system())));
    ASSERT_TRUE(TokenStore::refreshToken(SecretStore::system()).has_value());

    // The next launch: a new client without an access token and a new session from user.json.
    session.reset();
    // From here on the record covers the second launch alone, so the login sent by signIn above
    // cannot hide in the check below that no login is made.
    fake.clearRequests();
    client = std::make_shared<RealAPIClient>(SecretStore::system(), defaults, RealAPIClient::Options());
    AuthSession& next = makeSession();
    EXPECT_TRUE(next.isSignedIn());
    EXPECT_TRUE(next.isPolling());
    EXPECT_TRUE(fake.requests("POST", "/api/v1/auth/login").isEmpty());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return fake.openEventStreams() >= 1 && deviceUploads() >= 1; }, kWaitMs));
}

TEST_F(AuthSessionTest, FailedSignInsShowTheirMessagesAndChangeNothing)
{
    AuthSession& s = makeSession();
    // The start function also does its own preparation, so a prepared answer or a changed address
    // takes effect when its case runs and not while the list is built.
    struct Case {
        std::function<void()> start;
        QString message;
    };
    fake.addAccount(QStringLiteral("taken@example.test"), kPassword);
    const QList<Case> cases{
        {[&] { s.signIn(AuthProvider::Email, kEmail, QStringLiteral("wrong")); },
         L(QStringLiteral("auth.error.invalid_credentials"))},
        {[&] { s.registerAccount(QStringLiteral("taken@example.test"), kPassword, "T"); },
         L(QStringLiteral("auth.error.email_taken"))},
        {[&] { s.registerAccount(QStringLiteral("new@example.test"), QStringLiteral("short"), "N"); },
         L(QStringLiteral("auth.error.register_failed"))},
        {[&] {
             // Queued here rather than before the loop, since the two sign-ups of the earlier
             // cases would otherwise use up the 429.
             fake.respond("POST", "/api/v1/auth/register", 429);
             s.registerAccount(QStringLiteral("new@example.test"), kPassword, "N");
         },
         L(QStringLiteral("error.rate_limit"))},
        {[&] {
             // The client built in SetUp follows this change, so the address is not fixed when it
             // is constructed. The case stays last because later ones would no longer reach the
             // fake service.
             qputenv("MURLOWE_API_BASE", "http://127.0.0.1:1");
             s.signIn(AuthProvider::Email, kEmail, kPassword);
         },
         L(QStringLiteral("error.network"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A refused connection can fail the call before start() returns, so the busy flag is
        // checked as it is published rather than read afterwards.
        QList<bool> busy;
        const QMetaObject::Connection watch = QObject::connect(&s, &AuthSession::isAuthenticatingChanged,
                                                               [&] { busy.append(s.isAuthenticating()); });
        c.start();
        ASSERT_TRUE(signInSettles(s));
        QObject::disconnect(watch);
        // value() falls back to false when no change was published, so a missing signal fails the
        // expectation instead of reading past the end of an empty list.
        EXPECT_EQ(busy.value(0, false), true);
        EXPECT_EQ(s.lastError(), c.message);
        EXPECT_EQ(toastText(), c.message);
        EXPECT_FALSE(s.isSignedIn());
        EXPECT_FALSE(QFile::exists(UserStore::filePath()));
    }
    // A rejected login is a wrong password, not an expired access token, so it must not lead to a
    // token refresh.
    EXPECT_TRUE(fake.requests("POST", "/api/v1/auth/refresh").isEmpty());
}

// Signs up twice while Ann is signed in. The first attempt uses her own, taken address and must
// leave her confirmed; the second creates Bee, who replaces her and is unconfirmed both in memory
// and on disk.
TEST_F(AuthSessionTest, OnlyASuccessfulSignUpMarksTheUserUnconfirmed)
{
    AuthSession& s = makeSession();
    signIn(s);
    ASSERT_TRUE(s.user()->emailConfirmed);
    s.registerAccount(kEmail, kPassword, QStringLiteral("Ann again"));
    ASSERT_TRUE(signInSettles(s));
    EXPECT_TRUE(s.user()->emailConfirmed) << "the signed-in user is untouched by a failed sign-up";

    fake.setProfileValue(kEmail, QStringLiteral("emailConfirmed"), true);
    s.registerAccount(QStringLiteral("bee@example.test"), kPassword, QStringLiteral("Bee"));
    // Ann is signed in already, so isSignedIn() would be true too early; the changed address shows
    // that the sign-up has taken over.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.user()->email == QStringLiteral("bee@example.test"); }, kWaitMs));
    ASSERT_TRUE(signInSettles(s));
    EXPECT_FALSE(s.user()->emailConfirmed);
    EXPECT_FALSE(UserStore::load()->emailConfirmed);
}

// The service sends a new account a link and it waits for it; the demo client signs a new account up
// on the machine, and no link goes anywhere to confirm it.
TEST_F(AuthSessionTest, ASignUpWaitsForConfirmationOnlyWhereALinkWasSent)
{
    for (const AccountServiceKind kind : {AccountServiceKind::real, AccountServiceKind::demo}) {
        const bool confirmsEmail = kind == AccountServiceKind::real;
        SCOPED_TRACE(confirmsEmail ? "links sent" : "no links");
        ListGlossary glossary;
        MemorySecrets passwords; // each round signs the same address up anew
        // Both rounds use the same session code and differ in the client: the real one must end
        // with emailConfirmed false, the demo one with true.
        session = std::make_unique<AuthSession>(
            confirmsEmail
                ? sessionServices(client, scheduler, toasts, defaults, SecretStore::system(), webSignIns)
                : sessionServices(std::make_shared<MockAPIClient>(glossary, passwords, scheduler), scheduler,
                                  toasts, defaults, SecretStore::system(), webSignIns));
        session->registerAccount(QStringLiteral("bee@example.test"), kPassword, QStringLiteral("Bee"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The demo client pauses on the manual scheduler, which stands still by itself, so
                // the wait has to move the time forward on each try. Once signed in it stops
                // advancing, which keeps it from running on into the session's poll ticks.
                if (!session->isSignedIn())
                    scheduler.advance(MockAPIClient::kPauseSeconds);
                return session->isSignedIn() && !session->isAuthenticating();
            },
            kWaitMs));
        EXPECT_EQ(session->user()->emailConfirmed, !confirmsEmail);
        EXPECT_EQ(UserStore::load()->emailConfirmed, !confirmsEmail);
        // Clears the stored profile. Otherwise the session of the next round would be signed in at
        // launch, and the wait would pass without its sign-up.
        session->signOut();
    }
}

// Takes refresh through three outcomes: a changed profile is merged, a server error is logged and
// the user stays, and a final refusal signs out.
TEST_F(AuthSessionTest, RefreshMergesTheProfileAndSignsOutWhenTheServiceNoLongerKnowsUs)
{
    AuthSession& s = makeSession();
    signIn(s);
    const QDateTime memberSince = s.user()->memberSince;
    // Both values change on the service, but just the first name may come through: the session
    // keeps the memberSince it already had.
    fake.setProfileValue(kEmail, QStringLiteral("memberSince"), QStringLiteral("2020-01-01T00:00:00Z"));
    fake.setProfileValue(kEmail, QStringLiteral("firstName"), QStringLiteral("Anna"));
    ASSERT_TRUE(settle(s.refresh()));
    EXPECT_EQ(s.user()->firstName, QStringLiteral("Anna"));
    EXPECT_EQ(s.user()->memberSince, memberSince);
    EXPECT_EQ(UserStore::load()->firstName, QStringLiteral("Anna"));

    fake.respond("GET", "/api/v1/users/me", 503);
    ASSERT_TRUE(settle(s.refresh()));
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_EQ(logLines.lines().last(), QStringLiteral("Murlowe: session refresh failed — serverError(503)"));
    // Empties the record so that the request found after the advance comes from the poll and not
    // from the refreshes above.
    fake.clearRequests();
    scheduler.advance(AuthSession::kPollIntervalSeconds);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.requests("GET", "/api/v1/users/me").isEmpty(); }, kWaitMs))
        << "the poll tick refreshes again";

    // Both steps are needed. With the access token alone expired, the client could get a new one
    // with its refresh token and the session would go on.
    fake.expireAccessTokens();
    fake.revokeRefreshTokens();
    logLines.clear();
    ASSERT_TRUE(settle(s.refresh()));
    EXPECT_EQ(logLines.lines(),
              QStringList{QStringLiteral("Murlowe: session refresh — unauthorized, forcing sign out")});
    EXPECT_EQ(toastText(), L(QStringLiteral("error.auth_expired")));
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(s.isPolling());
    EXPECT_FALSE(s.isStreaming());
    EXPECT_FALSE(QFile::exists(UserStore::filePath()));
    EXPECT_TRUE(keyringSettles(std::nullopt));
}

// Answers that arrive after a sign-out must not bring the user or the profile file back.
TEST_F(AuthSessionTest, SignOutDropsTheAccessTokenAndAnswersThatComeLate)
{
    AuthSession& s = makeSession();
    signIn(s);
    fake.hold("GET", "/api/v1/users/me");
    QFuture<void> refreshing = s.refresh();
    ProfilePatch patch;
    patch.firstName = QStringLiteral("Late");
    QFuture<void> saving = s.saveProfile(patch);
    // The request has to be at the service before the sign-out; otherwise no answer would be on
    // its way to come late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    s.signOut();
    fake.release("GET", "/api/v1/users/me");
    EXPECT_TRUE(settle(refreshing));
    EXPECT_TRUE(settle(saving));
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_FALSE(QFile::exists(UserStore::filePath()));
    // The client keeps its own access token, apart from the keyring, so it is checked separately.
    EXPECT_EQ(valueOf(client->currentAccessToken()), std::nullopt);
    EXPECT_TRUE(keyringSettles(std::nullopt));
    s.signOut();
    EXPECT_FALSE(s.isSignedIn());
}

// The check count rises by one for each cause: 1 after the wake, 2 after the first connection, 3
// after update_available and 4 after the reconnection.
TEST_F(AuthSessionTest, ConnectionsEventsAndWakeAskForUpdateChecks)
{
    AuthSession& s = makeSession();
    QSignalSpy checks(&s, &AuthSession::silentUpdateCheckRequested);
    QSignalSpy connections(&s, &AuthSession::eventStreamConnected);
    s.systemDidWake();
    EXPECT_EQ(checks.size(), 1) << "wake asks also while signed out";
    EXPECT_EQ(connections.size(), 0);

    signIn(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks.size() == 2; }, kWaitMs)) << "a new connection asks";
    EXPECT_EQ(connections.size(), 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return fake.requests("GET", "/api/v1/users/me").size() >= 1; }, kWaitMs))
        << "a new connection refreshes";
    // An event of another type must not ask for a check. If it did, the total at the end would be
    // 5 and not 4.
    fake.sendEvent(QStringLiteral("something_else"));
    fake.sendEvent(QStringLiteral("update_available"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks.size() == 3; }, kWaitMs));
    EXPECT_EQ(connections.size(), 1) << "events are not connections";

    fake.closeEventStreams();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections.size() == 2; }, kWaitMs)) << "a reconnection";
    EXPECT_EQ(checks.size(), 4);
}

TEST_F(AuthSessionTest, TheDeviceProfileGoesUpOnlyAfterAVersionChange)
{
    AuthSession& s = makeSession();
    signIn(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deviceUploads() == 1; }, kWaitMs));
    // The upload is counted when it reaches the service, and the version is noted separately. A
    // refresh between the two could upload again, so the test waits for the note as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return defaults.stringValue(DeviceInfo::lastSentVersionKey).has_value(); }, kWaitMs));
    ASSERT_TRUE(settle(s.refresh()));
    EXPECT_EQ(deviceUploads(), 1);
    // Stands in for a version change: with no noted version, the session treats the profile as not
    // sent.
    defaults.remove(DeviceInfo::lastSentVersionKey);
    ASSERT_TRUE(settle(s.refresh()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deviceUploads() == 2; }, kWaitMs));
}

// Each provider is stopped at another stage: Yandex gets through, Google first fails in the code
// exchange and later in opening the browser, and Apple fails on the authorization page.
TEST_F(AuthSessionTest, BrowserSignInsExchangeTheirCodesOrSayWhatFailed)
{
    AuthSession& s = makeSession();
    s.signInWithYandex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.isSignedIn() && !s.isAuthenticating(); }, kWaitMs));
    EXPECT_EQ(s.user()->provider, AuthProvider::Yandex);
    EXPECT_TRUE(s.isPolling());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return fake.openEventStreams() == 1 && deviceUploads() == 1; }, kWaitMs));

    s.signOut();
    fake.respond("POST", "/api/v1/auth/google", 500);
    s.signInWithGoogle();
    // The busy flag stays down while the browser is out, so signInSettles alone could return
    // before the code exchange has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.lastError().has_value(); }, kWaitMs));
    ASSERT_TRUE(signInSettles(s));
    EXPECT_EQ(s.lastError(), L(QStringLiteral("error.server")));

    fake.failNextAuthorization(QStringLiteral("access_denied"));
    s.signInWithApple();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.lastError() == L(QStringLiteral("auth.apple.failed")); }, kWaitMs));
    EXPECT_EQ(toastText(), L(QStringLiteral("auth.apple.failed")));

    // The last error is still Apple's, so the wait below cannot pass on an old message.
    browser.refuse();
    s.signInWithGoogle();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.lastError() == L(QStringLiteral("auth.google.failed")); }, kWaitMs));
}

TEST_F(AuthSessionTest, CancellingTheBrowserSignInSaysNothing)
{
    // Unlike the fixture's browser, this one brings no callback, so the sign-in stays open until
    // it is cancelled.
    RecordingUrlOpener waitingBrowser;
    WebOAuthSession waiting(waitingBrowser);
    AuthSession& s = makeSession(waiting);
    // Leaves an error behind on purpose: a cancel that cleared or replaced it would show in the
    // comparison below.
    s.signIn(AuthProvider::Email, kEmail, QStringLiteral("wrong"));
    ASSERT_TRUE(signInSettles(s));
    const auto earlier = s.lastError();
    QSignalSpy authenticating(&s, &AuthSession::isAuthenticatingChanged);
    s.signInWithGoogle();
    EXPECT_TRUE(waiting.isWaiting());
    s.cancelWebSignIn();
    // Delivers what the cancel has queued, so that a late error or flag change would be seen by
    // the checks.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(s.lastError(), earlier);
    EXPECT_TRUE(authenticating.isEmpty());
    EXPECT_FALSE(s.isSignedIn());
}
