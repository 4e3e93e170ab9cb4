/*
 * Drives the API client over HTTP against a fake service and compares the requests the service
 * recorded, and the errors the caller got, with what is expected. The fixture gives the client
 * tests a running fake with one registered account and a cleared token store, and MURLOWE_API_BASE
 * carries the fake's address to the client. Access tokens are read back from the client, refresh
 * tokens from the system secret store, so a test can tell which of the two survived. Time is the
 * fixture's own uptime value, which a test moves forward by hand. The APIConfig tests at the end
 * work without the service and check how the base address is chosen, joined and warned about.
 */
#include "Murlowe/account/RealAPIClient.h"

#include "AccountTestSupport.h"
#include "Murlowe/account/APIConfig.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/FakeService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedVariable.h"

#include <QTcpServer>
#include <QTemporaryDir>

using namespace AccountTest;

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
const QString kPassword = QStringLiteral("correct-horse");

class RealAPIClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(missingKeyring());
        ASSERT_TRUE(fake.start());
        qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
        fake.addAccount(kEmail, kPassword, QStringLiteral("Ann"));
        // The tokens live in the system's store, not in the fixture, so a run that stopped early
        // could have left some behind for this test.
        TokenStore::clearTokens(SecretStore::system());
        client = makeClient();
    }
    void TearDown() override
    {
        // The client goes before the state it works with is cleared; the stored tokens and the
        // address variable would both outlast the fixture.
        client.reset();
        TokenStore::clearTokens(SecretStore::system());
        qunsetenv("MURLOWE_API_BASE");
    }
    std::unique_ptr<RealAPIClient> makeClient()
    {
        RealAPIClient::Options options;
        // Reads the fixture's member at each call, so a test ages a held token by adding to uptime
        // instead of waiting.
        options.uptimeSeconds = [this] { return uptime; };
        options.activeEngineName = [] { return QStringLiteral("whispercpp"); };
        return std::make_unique<RealAPIClient>(SecretStore::system(), defaults, options);
    }
    // An ASSERT that fails in here ends only this helper, and the test that called it runs on.
    void signIn() { ASSERT_FALSE(errorOf(client->login(kEmail, kPassword))); }
    QList<RecordedRequest> sent(const QByteArray& method, const QByteArray& path) const
    {
        return fake.requests(method, path);
    }

    // The order of these members matters: defaults takes its path from folder, and client,
    // declared last, is destroyed first, while defaults and uptime still exist.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    FakeService fake;
    double uptime = 100;
    std::unique_ptr<RealAPIClient> client;
};

} // namespace

TEST_F(RealAPIClientTest, EveryOperationSendsItsMethodPathBearerAndKeys)
{
    // The rows that expect a bearer need an access token, so the session has to exist before the
    // table runs.
    signIn();
    // One operation and the request it must send. The key lists are in alphabetical order because
    // they are compared with jsonKeys() as ordered lists, so a new key has to go in at its sorted
    // place.
    struct Case {
        const char* name;
        std::function<QFuture<void>(RealAPIClient&)> call;
        QByteArray method;
        QByteArray path;
        bool bearer;
        std::optional<QStringList> keys; // none: no body and no content type
    };
    // Drops the result so that operations with different result types fit the one QFuture<void>
    // column. The ones that already return QFuture<void> go into the table as they are.
    const auto discard = [](auto future) { return future.then([](auto) {}); };
    const QList<Case> cases{
        {"login", [&](RealAPIClient& c) { return discard(c.login(kEmail, kPassword)); }, "POST",
         "/api/v1/auth/login", false, QStringList{"email", "password"}},
        {"register",
         [&](RealAPIClient& c) { return discard(c.registerAccount("b@x.test", "longenough", "Bee")); },
         "POST", "/api/v1/auth/register", false, QStringList{"displayName", "email", "password"}},
        {"apple, bare", [&](RealAPIClient& c) { return discard(c.appleSignIn("id-token", {}, {})); }, "POST",
         "/api/v1/auth/apple", false, QStringList{"identityToken"}},
        {"apple, full",
         [&](RealAPIClient& c) { return discard(c.appleSignIn("id-token", "Ann Lee", "a@x.test")); }, "POST",
         "/api/v1/auth/apple", false, QStringList{"email", "fullName", "identityToken"}},
        {"apple complete", [&](RealAPIClient& c) { return discard(c.appleComplete("L1")); }, "POST",
         "/api/v1/auth/apple/complete", false, QStringList{"loginCode"}},
        {"google", [&](RealAPIClient& c) { return discard(c.googleSignIn("c", "v", "r:/oauth2redirect")); },
         "POST", "/api/v1/auth/google", false, QStringList{"code", "codeVerifier", "redirectUri"}},
        {"yandex", [&](RealAPIClient& c) { return discard(c.yandexSignIn("c")); }, "POST",
         "/api/v1/auth/yandex", false, QStringList{"code"}},
        {"forgot password", [&](RealAPIClient& c) { return c.forgotPassword(kEmail); }, "POST",
         "/api/v1/auth/forgot-password", false, QStringList{"email"}},
        {"resend confirmation", [&](RealAPIClient& c) { return c.resendConfirmation(); }, "POST",
         "/api/v1/auth/resend-confirmation", true, std::nullopt},
        {"me", [&](RealAPIClient& c) { return discard(c.me()); }, "GET", "/api/v1/users/me", true,
         std::nullopt},
        {"profile",
         [&](RealAPIClient& c) {
             // A patch tells false from unset: marketingOptIn is false here and must still be
             // sent, while the fields left alone must not appear among the keys.
             ProfilePatch patch;
             patch.firstName = QStringLiteral("Anna");
             patch.marketingOptIn = false;
             return discard(c.updateProfile(patch));
         },
         "PATCH", "/api/v1/users/me/profile", true, QStringList{"firstName", "marketingOptIn"}},
        {"glossary", [&](RealAPIClient& c) { return discard(c.glossary()); }, "GET", "/api/v1/glossary", true,
         std::nullopt},
        {"upsert term", [&](RealAPIClient& c) { return discard(c.upsertGlossary("Kubernetes", {})); }, "POST",
         "/api/v1/glossary", true, QStringList{"term"}},
        {"upsert variant", [&](RealAPIClient& c) { return discard(c.upsertGlossary("Kubernetes", "cuber")); },
         "POST", "/api/v1/glossary", true, QStringList{"term", "variant"}},
        {"remove variant", [&](RealAPIClient& c) { return discard(c.removeVariant("a b?c#d", "cuber")); },
         "DELETE", "/api/v1/glossary/a%20b%3Fc%23d/variants", true, QStringList{"variant"}},
        {"delete term", [&](RealAPIClient& c) { return c.deleteGlossary("g/7"); }, "DELETE",
         "/api/v1/glossary/g%2F7", true, std::nullopt},
        {"report",
         [&](RealAPIClient& c) { return c.submitReport("manual", "m", "error", "auto", std::nullopt); },
         "POST", "/api/v1/reports", true,
         QStringList{"appVersion", "deviceModel", "engine", "inputModel", "kind", "message", "osVersion",
                     "severity"}},
        {"report with empty context",
         [&](RealAPIClient& c) {
             // An empty map differs from none: std::nullopt in the row above leaves the context
             // key out, whereas an empty map must travel as an empty object.
             return c.submitReport("auto", "m", "error", "ru", QMap<QString, QString>{});
         },
         "POST", "/api/v1/reports", true,
         QStringList{"appVersion", "context", "deviceModel", "engine", "inputModel", "kind", "message",
                     "osVersion", "severity"}},
        {"device", [&](RealAPIClient& c) { return c.sendDeviceInfo(); }, "PATCH", "/api/v1/users/me/device",
         true, QStringList{"appVersion", "chip", "deviceId", "deviceModel", "osVersion", "ramGb"}},
    };
    // Keeps each row's first request under its name, because the fake's own list is emptied before
    // every row and the bodies of two of them are examined after the loop.
    QHash<QString, RecordedRequest> received;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        // Read anew for each row, since a sign-in row may have replaced the token by then. The
        // header has to carry the token held just before the call.
        const auto held = valueOf(client->currentAccessToken());
        ASSERT_TRUE(held.has_value());
        EXPECT_TRUE(settle(c.call(*client)));
        ASSERT_FALSE(fake.requests().isEmpty());
        // Takes the first request, because a 401 to an authorised call would put a refresh and a
        // second try behind it.
        const RecordedRequest request = fake.requests().first();
        received.insert(QString::fromLatin1(c.name), request);
        EXPECT_EQ(request.method, c.method);
        // The raw path still shows the percent-encoding. The term "a b?c#d" must arrive as
        // a%20b%3Fc%23d and the id "g/7" as g%2F7; unescaped, the slash would add a path segment
        // and the question mark would begin a query.
        EXPECT_EQ(request.rawPath, c.path);
        EXPECT_EQ(request.header("authorization"), c.bearer ? "Bearer " + held->toUtf8() : QByteArray());
        EXPECT_FALSE(request.hasHeader("accept"));
        if (c.keys) {
            EXPECT_EQ(request.header("content-type"), "application/json");
            EXPECT_EQ(request.jsonKeys(), *c.keys);
        } else {
            EXPECT_FALSE(request.hasHeader("content-type"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
    const QJsonObject report = received.value(QStringLiteral("report with empty context")).json();
    // For a missing key value() returns an undefined value, which is not equal to an empty object,
    // so this also proves that the key was sent.
    EXPECT_EQ(report.value("context"), QJsonValue(QJsonObject()));
    EXPECT_EQ(report.value("engine").toString(), QStringLiteral("whispercpp"));
    const QJsonObject device = received.value(QStringLiteral("device")).json();
    // Checks the JSON type first, because toInt() turns a string into 0 without reporting the
    // mismatch.
    EXPECT_TRUE(device.value("ramGb").isDouble());
    EXPECT_EQ(device.value("ramGb").toInt(), DeviceInfo::ramGb());
    EXPECT_EQ(device.value("chip").toString(), apiValue(ChipDetector::detect()));
    // Sending the device info also leaves the app version under this key in the defaults the
    // client was given.
    EXPECT_EQ(defaults.stringValue(DeviceInfo::lastSentVersionKey), DeviceInfo::appVersion());
}

TEST_F(RealAPIClientTest, StatusesBecomeTheirErrors)
{
    signIn();
    // One scripted answer to GET /api/v1/users/me and the error the caller must get for it. The
    // rows for 500, 599 and 600 hold the edges of the server error range: 599 still belongs to it,
    // 600 is reported as other with its status.
    struct Case {
        int status;
        QByteArray body;
        APIError error;
    };
    // The detail field is read by its shape. A string is used as it is, and a list joins the msg
    // values of its entries, so "a" and "b" give "a; b". An empty list still counts as a text, an
    // empty one, which is why 418 ends in "HTTP 418: " with the colon, while the object in the 404
    // row counts as no text and gives a bare "HTTP 404".
    const QList<Case> cases{
        {403, {}, APIError::forbidden()},
        {409, R"({"detail":"taken"})", APIError::conflict(QStringLiteral("taken"))},
        {409, "not json", APIError::conflict()},
        {422, R"({"detail":[{"msg":"a","loc":[]},{"msg":"b"}]})",
         APIError::validation(QStringLiteral("a; b"))},
        {422, R"({"detail":[]})", APIError::validation(QString())},
        {422, R"({"detail":[{"loc":[]}]})", APIError::validation()},
        {429, {}, APIError::rateLimited()},
        {500, {}, APIError::serverError(500)},
        {599, {}, APIError::serverError(599)},
        {600, R"({"detail":"x"})", APIError::other(QStringLiteral("HTTP 600: x"), 600)},
        {418, R"({"detail":"teapot"})", APIError::other(QStringLiteral("HTTP 418: teapot"), 418)},
        {418, R"({"detail":[]})", APIError::other(QStringLiteral("HTTP 418: "), 418)},
        {404, R"({"detail":{"nested":1}})", APIError::other(QStringLiteral("HTTP 404"), 404)},
        {400, {}, APIError::other(QStringLiteral("HTTP 400"), 400)},
        {304, {}, APIError::other(QStringLiteral("HTTP 304"), 304)},
        {200, {}, APIError::decoding()},
        {200, R"({"email":"a","displayName":"A","provider":"email","memberSince":"2024-03-01T10:15:00.5Z"})",
         APIError::decoding()},
    };
    // A 200 can fail as well: an empty body, or a memberSince with fractional seconds such as
    // 10:15:00.5Z, ends in a decoding error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fake.respond("GET", "/api/v1/users/me", c.status, c.body);
        EXPECT_EQ(errorOf(client->me()), c.error);
    }
    fake.respond("POST", "/api/v1/auth/forgot-password", 200);
    EXPECT_EQ(errorOf(client->forgotPassword(kEmail)), std::nullopt)
        << "no-content operations take an empty 200";
    fake.respond("DELETE", "/api/v1/glossary/g1", 204);
    EXPECT_EQ(errorOf(client->deleteGlossary("g1")), std::nullopt);
    EXPECT_EQ(errorOf(client->oauthExchange(AuthProvider::Google, "c")),
              APIError::other(QStringLiteral("OAuth not implemented (Sprint 2b)")));
    const qsizetype before = fake.requests().size();
    // A single or double dot as a path segment is resolved away by URL handling, and
    // percent-encoding does not prevent that, as a dot needs no escaping. With ".." the DELETE
    // would address the parent of the glossary path, so the client refuses both ids before it
    // sends.
    for (const QString& id : {QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_EQ(errorOf(client->deleteGlossary(id)),
                  APIError::other(QStringLiteral("invalid glossary id")));
        EXPECT_EQ(errorOf(client->removeVariant(id, "v")),
                  APIError::other(QStringLiteral("invalid glossary id")));
    }
    EXPECT_EQ(fake.requests().size(), before) << "refused ids send nothing";
}

TEST_F(RealAPIClientTest, AFailedTransferIsANetworkErrorAndABasePathIsKept)
{
    // Listening and closing again yields a port that was free a moment ago and has no listener, so
    // the connection fails instead of being answered with a status.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("MURLOWE_API_BASE", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
    EXPECT_EQ(errorOf(client->login(kEmail, kPassword)), APIError::network());

    // The client made in SetUp() follows this change, because the address is resolved again for
    // each request.
    qputenv("MURLOWE_API_BASE", (fake.baseUrl().toString() + QStringLiteral("/prefix")).toUtf8());
    // The outcome is dropped on purpose; only the path that reached the service counts here.
    errorOf(client->me());
    EXPECT_EQ(fake.requests().last().rawPath, "/prefix/api/v1/users/me");
}

TEST_F(RealAPIClientTest, ALaunchedClientRegainsItsAccessTokenWithTheStoredRefreshToken)
{
    signIn();
    const QString storedRefresh = *TokenStore::refreshToken(SecretStore::system());
    EXPECT_TRUE(fake.isRefreshTokenValid(storedRefresh));
    // The new client shares just the secret store and the defaults with the old one. The access
    // token was held in the old client's memory and is gone, while the refresh token is still
    // stored.
    client = makeClient();
    EXPECT_EQ(valueOf(client->currentAccessToken()), std::nullopt);
    fake.clearRequests();

    EXPECT_EQ(valueOf(client->me()).email, kEmail);
    const QList<RecordedRequest> requests = fake.requests();
    // The three are the first try without a bearer, the refresh it leads to, and the second try
    // with the new token.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].hasHeader("authorization"));
    EXPECT_EQ(requests[1].rawPath, "/api/v1/auth/refresh");
    EXPECT_EQ(requests[1].json().value("refreshToken").toString(), storedRefresh);
    EXPECT_FALSE(requests[1].hasHeader("authorization"));
    const auto fresh = valueOf(client->currentAccessToken());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(requests[2].header("authorization"), "Bearer " + fresh->toUtf8());
    EXPECT_NE(*TokenStore::refreshToken(SecretStore::system()), storedRefresh)
        << "the rotated refresh token is kept";
}

TEST_F(RealAPIClientTest, ConcurrentUnauthorisedRequestsShareOneRefresh)
{
    signIn();
    fake.expireAccessTokens();
    fake.clearRequests();
    // Holding back the refresh answer keeps that one refresh open while all three calls arrive.
    // Without it the refresh could be over before the last call needed one, and sharing would not
    // be put to the test.
    fake.hold("POST", "/api/v1/auth/refresh");
    QList<QFuture<Me>> calls{client->me(), client->me(), client->me()};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fake.heldCount() == 1 && sent("GET", "/api/v1/users/me").size() == 3; }, kWaitMs));
    fake.release("POST", "/api/v1/auth/refresh");
    for (const QFuture<Me>& call : calls)
        EXPECT_EQ(valueOf(call).email, kEmail);
    EXPECT_EQ(sent("POST", "/api/v1/auth/refresh").size(), 1);
    // Three calls sent twice each: 3 with the expired token and 3 after the refresh make 6.
    EXPECT_EQ(sent("GET", "/api/v1/users/me").size(), 6);
}

// Two kinds of failure are kept apart. A 500 from the refresh says nothing about the tokens, so
// both stay and a later call may try again; a refresh token that the service rejects is of no more
// use, so both are cleared and the caller gets unauthorized.
TEST_F(RealAPIClientTest, ARefreshThatFailsKeepsOrClearsTheTokens)
{
    signIn();
    const auto access = valueOf(client->currentAccessToken());
    const auto refresh = TokenStore::refreshToken(SecretStore::system());
    fake.expireAccessTokens();
    fake.respond("POST", "/api/v1/auth/refresh", 500);
    // The request itself was answered with 401, yet the caller sees the error of the refresh that
    // followed.
    EXPECT_EQ(errorOf(client->me()), APIError::serverError(500));
    EXPECT_EQ(valueOf(client->currentAccessToken()), access);
    EXPECT_EQ(TokenStore::refreshToken(SecretStore::system()), refresh);

    // The scripted 500 no longer applies here, so the refresh gets the fake's own answer to a
    // revoked token.
    fake.revokeRefreshTokens();
    EXPECT_EQ(errorOf(client->me()), APIError::unauthorized());
    EXPECT_EQ(valueOf(client->currentAccessToken()), std::nullopt);
    EXPECT_EQ(TokenStore::refreshToken(SecretStore::system()), std::nullopt);

    fake.clearRequests();
    EXPECT_EQ(errorOf(client->refreshAccessToken()), APIError::unauthorized());
    EXPECT_TRUE(fake.requests().isEmpty()) << "no refresh token, no request";

    fake.respond("POST", "/api/v1/auth/login", 401);
    EXPECT_EQ(errorOf(client->login(kEmail, "wrong")), APIError::unauthorized());
    EXPECT_EQ(sent("POST", "/api/v1/auth/refresh").size(), 0) << "a sign-in's 401 is final";
}

TEST_F(RealAPIClientTest, AHeldAccessTokenServesThirtySeconds)
{
    signIn();
    const auto first = valueOf(client->currentAccessToken());
    fake.clearRequests();
    // Sign-in happened at uptime 100. At 110 the token is 10 seconds old, so refreshAccessToken()
    // hands it back without a request.
    uptime += 10;
    EXPECT_EQ(valueOf(client->refreshAccessToken()), *first);
    EXPECT_TRUE(fake.requests().isEmpty());
    // At 120 + 10 = 130 would be too late to see the edge; the 20 added here give 120, an age of
    // 20 after the last call.
    uptime += 20;
    const QString second = valueOf(client->refreshAccessToken());
    EXPECT_NE(second, *first);
    EXPECT_EQ(sent("POST", "/api/v1/auth/refresh").size(), 1);
    EXPECT_EQ(valueOf(client->refreshAccessToken()), second);
}

TEST_F(RealAPIClientTest, EndingTheSessionForgetsTokensAndDiscardsARefreshUnderWay)
{
    signIn();
    fake.expireAccessTokens();
    fake.hold("POST", "/api/v1/auth/refresh");
    // The call gets a 401 for its expired token and then waits for the held refresh, which is the
    // moment endSession() has to cut into.
    QFuture<Me> waiting = client->me();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    client->endSession();
    // The service now answers with new tokens for a session that is over. The client must drop
    // them, or the user would be signed in again after signing out.
    fake.release("POST", "/api/v1/auth/refresh");
    EXPECT_EQ(errorOf(waiting), APIError::unauthorized());
    EXPECT_EQ(valueOf(client->currentAccessToken()), std::nullopt);
    EXPECT_EQ(TokenStore::refreshToken(SecretStore::system()), std::nullopt)
        << "the late refresh wrote nothing back";
}

TEST(APIConfig, ChoosesTheBaseAddress)
{
    const QUrl builtIn = APIConfig::builtInBaseURL();
    // An argument, an environment value and the address that must win. The argument is asked
    // first, then the environment, then the built-in address, and an empty or refused value passes
    // the choice on to the next.
    struct Case {
        std::optional<QString> argument;
        std::optional<QString> environment;
        QUrl expected;
    };
    const QUrl local(QStringLiteral("http://127.0.0.1:8080"));
    const QUrl secure(QStringLiteral("https://staging.example/api-root"));
    const QList<Case> cases{
        {"http://127.0.0.1:8080", "https://staging.example/api-root", local},
        {std::nullopt, "https://staging.example/api-root", secure},
        {QString(), "https://staging.example/api-root", secure},
        {std::nullopt, QString(), builtIn},
        {std::nullopt, std::nullopt, builtIn},
        {"http://staging.example", "http://localhost:9000", QUrl("http://localhost:9000")},
        {std::nullopt, "http://[::1]:9000", QUrl("http://[::1]:9000")},
        {std::nullopt, "http://10.0.0.5", builtIn},
        {std::nullopt, "ftp://files.example", builtIn},
        {std::nullopt, "staging.example", builtIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.value_or("-").toStdString() + " / " +
                     c.environment.value_or("-").toStdString());
        EXPECT_EQ(APIConfig::resolveBaseURL(c.argument, c.environment), c.expected);
    }
    EXPECT_EQ(APIConfig::appendPath(QUrl("https://h.example/"), "/api/v1/users/me"),
              QUrl("https://h.example/api/v1/users/me"));
    EXPECT_EQ(APIConfig::appendPath(QUrl("https://h.example/root"), "/api/v1/events"),
              QUrl("https://h.example/root/api/v1/events"));
}

// Every request resolves the address again: a refused one is said once, not with each of them.
TEST(APIConfig, ARefusedAddressIsWarnedAboutOnce)
{
    // With no environment value, the refused argument leaves the built-in address as the only
    // choice.
    const ScopedVariable noEnvironment("MURLOWE_API_BASE", std::nullopt);
    const LogCapture log;
    APIConfig::useArgumentValue(QStringLiteral("http://refused-argument.example"));
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(APIConfig::baseURL(), APIConfig::builtInBaseURL());
    // The argument value stays set in APIConfig after a test ends, so it is taken back for the
    // tests that follow.
    APIConfig::useArgumentValue(std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{"Murlowe: ignoring --api-base http://refused-argument.example — only "
                                       "https, or http to this machine"});
}
