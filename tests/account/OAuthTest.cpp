#include "AccountTestSupport.h"
#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/account/PKCE.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "tests/support/BrowserStandIn.h"
#include "tests/support/FakeService.h"
#include "tests/support/RecordingUrlOpener.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 5000;

// Keeps the items in the order of the address, so tests can compare the order too. The query is
// split while still encoded, when an & inside a value is %26 and cannot be taken for a separator.
// The values come from the program's own OAuthCallback::value, which must find each name, as its
// optional is dereferenced without a check.
QList<std::pair<QString, QString>> queryItems(const QUrl& url)
{
    QList<std::pair<QString, QString>> items;
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        items.append({name, *OAuthCallback::value(url, name)});
    }
    return items;
}

QStringList names(const QList<std::pair<QString, QString>>& items)
{
    QStringList result;
    for (const auto& item : items)
        result.append(item.first);
    return result;
}

// Gives the error a future failed with. A future that ends with a value fails the test and yields
// a default error, so the caller's comparison still runs; an exception of another type passes
// through. The wait blocks the thread without running the event loop, so a future that needs the
// loop must be finished before it comes here.
template <typename T> WebOAuthError errorOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
        future.result();
    } catch (const FailureOf<WebOAuthError>& failure) {
        return failure.error();
    }
    ADD_FAILURE() << "the future did not fail";
    return {};
}

} // namespace

TEST(OAuthRequests, CarryExactlyTheirItemsInOrder)
{
    // The variable names another host only while the settings are made, and is removed at once so
    // that it does not reach later tests in this process. The Apple callback below must not follow
    // it.
    qputenv("MURLOWE_API_BASE", "http://127.0.0.1:9/elsewhere");
    const OAuthClientSettings settings = OAuthClientSettings::builtIn();
    qunsetenv("MURLOWE_API_BASE");

    const auto google = OAuthRequests::google(settings);
    ASSERT_TRUE(google.has_value());
    const auto googleItems = queryItems(google->url);
    EXPECT_EQ(names(googleItems),
              (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                           "code_challenge_method", "state", "prompt"}));
    EXPECT_EQ(googleItems[1].second, settings.googleReversedClientID + QStringLiteral(":/oauth2redirect"));
    // The numbers are places in the list of names above: 1 is redirect_uri, 4 is code_challenge
    // and 6 is state. The challenge must belong to the verifier kept in the result, or the two
    // could not be matched when the code is exchanged.
    EXPECT_EQ(googleItems[4].second, PKCE::challengeFor(google->codeVerifier));
    EXPECT_EQ(googleItems[6].second, google->state);
    // This looks at the encoded address because queryItems returns decoded values, where it no
    // longer shows whether a space was sent as %20 or as a plus.
    EXPECT_TRUE(google->url.toEncoded().contains("scope=openid%20email%20profile"));
    EXPECT_TRUE(settings.googleReversedClientID.startsWith(QStringLiteral("com.googleusercontent.apps.")));

    const auto yandex = OAuthRequests::yandex(settings);
    ASSERT_TRUE(yandex.has_value());
    EXPECT_EQ(queryItems(yandex->url),
              (QList<std::pair<QString, QString>>{{"response_type", "code"},
                                                  {"client_id", settings.yandexClientID},
                                                  {"redirect_uri", "murlowe://oauth/yandex"},
                                                  {"state", yandex->state},
                                                  {"force_confirm", "yes"}}));

    const auto apple = OAuthRequests::apple(settings);
    ASSERT_TRUE(apple.has_value());
    const auto appleItems = queryItems(apple->url);
    EXPECT_EQ(names(appleItems),
              (QStringList{"client_id", "redirect_uri", "response_type", "response_mode", "scope", "state"}));
    // The configured base may end in a slash; it is dropped so that joining the path does not
    // double it.
    QString builtInBase = QStringLiteral(MURLOWE_API_BASE_FOR_TESTS);
    if (builtInBase.endsWith(QLatin1Char('/')))
        builtInBase.chop(1);
    EXPECT_EQ(appleItems[1].second, builtInBase + QStringLiteral("/api/v1/auth/apple/callback"))
        << "the Apple callback stays on the built-in host";
    EXPECT_EQ(appleItems[2].second, QStringLiteral("code id_token"));
    EXPECT_NE(google->state, yandex->state);
}

TEST(OAuthCallback, ChecksTheStateFirstThenTheErrorThenTheCode)
{
    // A case expects a code or an error, never both. The side it does not expect stays empty, so
    // the wrong outcome fails the comparison in whichever branch is reached.
    struct Case {
        const char* callback;
        const char* codeName;
        std::optional<QString> code;
        std::optional<WebOAuthError> error;
    };
    const auto mismatch = WebOAuthError::failed(QStringLiteral("state mismatch"));
    // Values are percent-decoded: a%20b%2Bc gives "a b+c". The state is compared with its case, so
    // s1 does not match S1. Of repeated items the first counts: state=S2&state=S1 is a mismatch
    // although the second would fit. An item without = has no value, so a bare error does not stop
    // the code, while a bare code hides the code=second after it.
    const QList<Case> cases{
        {"murlowe://oauth/yandex?code=abc&state=S1", "code", "abc", {}},
        {"murlowe://oauth/yandex?state=S1&code=a%20b%2Bc", "code", "a b+c", {}},
        {"murlowe://oauth/yandex?state=S1&error=access_denied&code=abc",
         "code",
         {},
         WebOAuthError::failed("access_denied")},
        {"murlowe://oauth/yandex?error=access_denied&state=forged", "code", {}, mismatch},
        {"murlowe://oauth/yandex?error=access_denied", "code", {}, mismatch},
        {"murlowe://oauth/yandex", "code", {}, mismatch},
        {"murlowe://oauth/yandex?state=s1&code=abc", "code", {}, mismatch},
        {"murlowe://oauth/yandex?state=S1", "code", {}, WebOAuthError::noCallback()},
        {"murlowe://oauth/apple?state=S1&code=abc", "login_code", {}, WebOAuthError::noCallback()},
        {"murlowe://oauth/apple?state=S1&login_code=L7", "login_code", "L7", {}},
        {"murlowe://oauth/yandex?state=S1&error&code=abc", "code", "abc", {}},
        {"murlowe://oauth/yandex?state=S1&code=first&code=second", "code", "first", {}},
        {"murlowe://oauth/yandex?state=S1&code&code=second", "code", {}, WebOAuthError::noCallback()},
        {"murlowe://oauth/yandex?state=S2&state=S1&code=abc", "code", {}, mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        try {
            const QString code = OAuthCallback::code(QUrl(QString::fromUtf8(c.callback)),
                                                     QStringLiteral("S1"), QString::fromLatin1(c.codeName));
            EXPECT_EQ(std::optional<QString>(code), c.code);
        } catch (const FailureOf<WebOAuthError>& failure) {
            EXPECT_EQ(std::optional<WebOAuthError>(failure.error()), c.error);
        }
    }
}

class WebOAuthSessionTest : public testing::Test {
protected:
    // Declared before the session, which is built on it.
    RecordingUrlOpener opener;
    WebOAuthSession webSignIns{opener};
};

TEST_F(WebOAuthSessionTest, WaitsForTheCallbackOfItsSchemeAndIgnoresOthers)
{
    const QUrl page(QStringLiteral("https://sign-in.example/authorize?x=1"));
    EXPECT_FALSE(webSignIns.deliverCallback(QUrl(QStringLiteral("murlowe://oauth/yandex?code=1"))))
        << "no attempt waits";
    QFuture<QUrl> attempt = webSignIns.authenticate(page, QStringLiteral("murlowe"));
    EXPECT_EQ(opener.opened, QList<QUrl>{page});
    EXPECT_TRUE(webSignIns.isWaiting());
    EXPECT_FALSE(webSignIns.deliverCallback(QUrl(QStringLiteral("other://x?code=1"))));
    EXPECT_FALSE(attempt.isFinished());
    const QUrl callback(QStringLiteral("murlowe://oauth/yandex?code=1&state=s"));
    EXPECT_TRUE(webSignIns.deliverCallback(callback));
    EXPECT_EQ(attempt.result(), callback);
    EXPECT_FALSE(webSignIns.deliverCallback(callback)) << "a callback is taken once";
}

TEST_F(WebOAuthSessionTest, CancelRefusalAndANewerAttemptEndTheWait)
{
    QFuture<QUrl> first = webSignIns.authenticate(QUrl(QStringLiteral("https://a.example/")), "murlowe");
    // Only one attempt waits at a time: starting this one ends the first as canceled, which leaves
    // just the second for cancelAll.
    QFuture<QUrl> second = webSignIns.authenticate(QUrl(QStringLiteral("https://b.example/")), "murlowe");
    EXPECT_EQ(errorOf(first), WebOAuthError::canceled());
    webSignIns.cancelAll();
    EXPECT_EQ(errorOf(second), WebOAuthError::canceled());
    EXPECT_FALSE(webSignIns.isWaiting());

    // When the opener refuses the address, the attempt must fail right away, since no callback can
    // come for a page that was not opened.
    opener.accept = false;
    EXPECT_EQ(errorOf(webSignIns.authenticate(QUrl(QStringLiteral("https://c.example/")), "murlowe")),
              WebOAuthError::failed(QStringLiteral("could not start auth session")));
    EXPECT_FALSE(webSignIns.isWaiting());
}

class BrowserSignInTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.start()); }
    // Runs the event loop until the future ends; calling result() alone would block the thread,
    // and the callback could not be handled there.
    template <typename T> T finished(QFuture<T> future)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, kWaitMs));
        return future.result();
    }

    FakeService fake;
    // The two need each other. The session takes the browser when it is built, so the browser
    // comes first, and its lambda reaches the session through this, which is sound only once the
    // whole fixture exists.
    BrowserStandIn browser{[this](const QUrl& callback) { webSignIns.deliverCallback(callback); }};
    WebOAuthSession webSignIns{browser};
};

TEST_F(BrowserSignInTest, EachProviderComesBackWithACodeTheServiceIssued)
{
    const OAuthClientSettings settings = AccountTest::oauthSettingsFor(fake);
    const GoogleOAuth::Result google = finished(GoogleOAuth::signIn(webSignIns, settings));
    EXPECT_TRUE(google.code.startsWith(QStringLiteral("google-code-")));
    EXPECT_EQ(google.redirectURI, settings.googleRedirectURI());
    // PKCE allows no verifier shorter than 43 characters.
    EXPECT_EQ(google.codeVerifier.size(), 43);
    EXPECT_EQ(browser.opened().size(), 1);

    EXPECT_TRUE(
        finished(YandexOAuth::signIn(webSignIns, settings)).code.startsWith(QStringLiteral("yandex-code-")));
    EXPECT_TRUE(finished(AppleOAuth::signIn(webSignIns, settings))
                    .loginCode.startsWith(QStringLiteral("apple-code-")));
    // Apple's redirect goes to the service and not straight to the program's own scheme, so one
    // request here shows that the sign-in took that way.
    EXPECT_EQ(fake.requests("GET", "/api/v1/auth/apple/callback").size(), 1);
}

TEST_F(BrowserSignInTest, AnErrorFromTheProviderFailsWithItsText)
{
    // Set before the sign-in starts, as it applies to the next authorization.
    fake.failNextAuthorization(QStringLiteral("access_denied"));
    QFuture<YandexOAuth::Result> attempt =
        YandexOAuth::signIn(webSignIns, AccountTest::oauthSettingsFor(fake));
    // The wait is done here, with the event loop running, so that errorOf gets a finished future
    // and does not block.
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempt.isFinished(); }, kWaitMs));
    EXPECT_EQ(errorOf(attempt), WebOAuthError::failed(QStringLiteral("access_denied")));
}
