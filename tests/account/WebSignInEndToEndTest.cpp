/*
 * Takes a Google sign-in through all its real parts, with only the browser and the service
 * replaced, and checks the resulting user, the one argument handed over and the code exchange. The
 * order of the setup matters: the channel must listen and the second process must have its
 * environment before signInWithGoogle() starts the chain.
 */
#include "AccountTestSupport.h"
#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/BrowserStandIn.h"
#include "tests/support/FakeService.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/SessionServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace AccountTest;

// The browser stand-in follows the authorisation address to the fake service, which sends it on to
// the app's scheme; the desktop would start `murlowe` with that URL, so the test does, and that
// second process hands the URL over the instance channel to this one, which waits for it.
TEST(WebSignInEndToEnd, ASecondLaunchHandsTheCallbackToTheWaitingSession)
{
    MURLOWE_REQUIRE(missingKeyring());
    QTemporaryDir runtime;
    PrivateHome dataHome;
    ASSERT_TRUE(runtime.isValid() && dataHome.isValid());
    // The XDG rules ask for a runtime folder that only its owner can enter.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    FakeService fake;
    ASSERT_TRUE(fake.start());
    qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
    fake.setOAuthAccount(QStringLiteral("google"), QStringLiteral("gina@example.test"));

    // Declared before the browser, whose callback refers to it, and so destroyed after it.
    QProcess secondLaunch;
    BrowserStandIn browser([&](const QUrl& callback) {
        secondLaunch.start(QStringLiteral(MURLOWE_EXECUTABLE), {callback.toString(QUrl::FullyEncoded)});
    });
    WebOAuthSession webSignIns(browser);
    // The second process looks for this socket in the folder that XDG_RUNTIME_DIR names, so the
    // file name here has to be the one the executable uses.
    InstanceChannel channel(QDir(runtime.path()).filePath(QStringLiteral("murlowe-instance")));
    ASSERT_TRUE(channel.listen());
    QStringList handedOver;
    QObject::connect(&channel, &InstanceChannel::argumentsReceived, [&](const QStringList& arguments) {
        handedOver += arguments;
        for (const QString& argument : arguments)
            webSignIns.deliverCallback(QUrl(argument));
    });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Lets the second process start on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // QProcess takes its environment when it starts, so a later call would not reach the second
    // launch.
    secondLaunch.setProcessEnvironment(environment);

    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    auto client = std::make_shared<RealAPIClient>(SecretStore::system(), defaults, RealAPIClient::Options());
    ManualScheduler scheduler;
    ToastCenter toasts(scheduler);
    const OAuthClientSettings oauth = AccountTest::oauthSettingsFor(fake);
    AuthSession session(
        sessionServices(client, scheduler, toasts, defaults, SecretStore::system(), webSignIns, oauth));

    session.signInWithGoogle();
    // The wait runs the event loop, which is what moves the network, the process and the channel
    // along.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isSignedIn() && !session.isAuthenticating(); }, kWaitMs))
        << session.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(session.user()->email, QStringLiteral("gina@example.test"));
    EXPECT_EQ(session.user()->provider, AuthProvider::Google);
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_TRUE(handedOver[0].startsWith(oauth.googleRedirectURI() + QStringLiteral("?")));
    // waitForFinished() returns false for a process that has already ended, hence the look at its
    // state first.
    ASSERT_TRUE(secondLaunch.state() == QProcess::NotRunning || secondLaunch.waitForFinished(kWaitMs));
    EXPECT_EQ(secondLaunch.exitCode(), 0);
    const RecordedRequest exchange = fake.requests("POST", "/api/v1/auth/google").value(0);
    // OAuth requires the exchange to repeat the redirect address used for the authorisation.
    EXPECT_EQ(exchange.json().value("redirectUri").toString(), oauth.googleRedirectURI());

    // Signs out while the address variable still points at the fake.
    session.signOut();
    qunsetenv("MURLOWE_API_BASE");
}
