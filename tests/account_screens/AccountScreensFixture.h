/*
 * Gives the tests of the account screens a session that reaches a fake service, and builds the
 * sign-in and account screens on top of it. SetUp() publishes the fake's address and clears stored
 * data before it creates the client and then the session, which takes the client. The fixture owns
 * the screens, and tests work with references to them. Network work is awaited by running the
 * event loop until a condition holds, while the toasts take a scheduler run by hand and the
 * account screen a fixed date.
 */
#pragma once

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/TokenStore.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/account_screens/AccountView.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/support/BrowserStandIn.h"
#include "tests/support/FakeService.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingAutostart.h"
#include "tests/support/SessionServices.h"

#include <QTemporaryDir>
#include <algorithm>
#include <memory>

// The real session and client against the fake service on 127.0.0.1, with the settings, notices
// and history the screens take, all in a throwaway data folder.
class AccountScreensFixture : public testing::Test {
protected:
    static inline const QString kEmail = QStringLiteral("ann@example.test");
    static inline const QString kPassword = QStringLiteral("Correct-horse7");

    void SetUp() override
    {
        MURLOWE_REQUIRE(AccountTest::missingKeyring());
        ASSERT_TRUE(m_dataHome.isValid());
        ASSERT_TRUE(fake.start());
        qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
        fake.addAccount(kEmail, kPassword, QStringLiteral("ann"));
        // Cleared before the session is made, so that a profile or token from an earlier run
        // cannot affect how it starts.
        UserStore::clear();
        TokenStore::clearTokens(SecretStore::system());
        client = std::make_shared<RealAPIClient>(SecretStore::system(), defaults, RealAPIClient::Options());
        session = std::make_unique<AuthSession>(sessionServices(client, scheduler, toasts, defaults,
                                                                SecretStore::system(), webSignIns,
                                                                AccountTest::oauthSettingsFor(fake)));
        settings = std::make_unique<AppSettings>(
            AppSettings::Services{autostart, defaults, LocalizationCenter::shared()});
        history = std::make_unique<DictationStore>(m_dataHome.path(QStringLiteral("history.json")));
        // The localization center is shared by the whole process, so a language chosen by an
        // earlier test would otherwise carry over.
        useLanguage(AppLanguage::En);
    }

    void TearDown() override
    {
        // The screens go first because they were built on the session, and the session goes before
        // its stored profile and tokens are cleared.
        accountView.reset();
        authView.reset();
        session.reset();
        UserStore::clear();
        TokenStore::clearTokens(SecretStore::system());
        qunsetenv("MURLOWE_API_BASE");
    }

    void useLanguage(AppLanguage language)
    {
        // Both have to change: settings is made anew for each test, while the center outlives it.
        settings->setLanguage(language);
        LocalizationCenter::shared().setLanguage(language);
    }

    // The reference holds until the next makeAuthView() or TearDown(), since either destroys the
    // view it refers to.
    AuthView& makeAuthView(AccountServiceState service = {}, AuthView::LaunchRequest request = {})
    {
        authView = std::make_unique<AuthView>(
            AuthView::Services{*session, *client, toasts, *settings, service, request});
        // A fixed size keeps the layout the same from run to run.
        authView->resize(741, 720);
        showActive(*authView);
        return *authView;
    }

    AccountView& makeAccountView(AccountServiceState service = {})
    {
        accountView = std::make_unique<AccountView>(
            AccountView::Services{*session, *history, service, [] { return kToday; }});
        accountView->resize(720, 640);
        showActive(*accountView);
        return *accountView;
    }

    // Types `text` key by key; unlike QTest::keyClicks it takes any character.
    static void type(QWidget* widget, const QString& text)
    {
        for (QChar character : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }

    // Focus moves only inside the active window.
    static void showActive(QWidget& window)
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void signIn()
    {
        session->signIn(AuthProvider::Email, kEmail, kPassword);
        // Waits for the end of the sign-in too, so that a screen built afterwards does not meet it
        // half done.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session->isSignedIn() && !session->isAuthenticating(); },
                                    AccountTest::kWaitMs));
    }

    // An empty text means that no toast is showing.
    QString toastText() const { return toasts.current() ? toasts.current()->message : QString(); }

    // A request of the test's own through the screens' client, sent after what the test did: once
    // the service has it, a request the screens had sent before it has had its chance to arrive.
    bool sentinelArrived()
    {
        static const QString kSentinel = QStringLiteral("sentinel@example.test");
        (void)client->forgotPassword(kSentinel);
        return QTest::qWaitFor(
            [&] {
                const QList<RecordedRequest> sent = fake.requests("POST", "/api/v1/auth/forgot-password");
                // Searches for the sentinel's own address, because a screen may have sent a
                // request to the same path.
                return std::any_of(sent.cbegin(), sent.cend(), [](const RecordedRequest& request) {
                    return request.json().value(QStringLiteral("email")).toString() == kSentinel;
                });
            },
            AccountTest::kWaitMs);
    }

    // Handed to the account screen as today's date, so what it shows does not depend on the day of
    // the run.
    static inline const QDate kToday = QDate(2026, 12, 16);

    // Members are built in this order and destroyed in reverse: toasts needs the scheduler,
    // webSignIns needs the browser, and the screens at the end go before all they use.
    PrivateHome m_dataHome;
    FakeService fake;
    QTemporaryDir m_folder;
    UserDefaults defaults{m_folder.filePath(QStringLiteral("defaults.ini"))};
    RecordingAutostart autostart;
    ManualScheduler scheduler;
    ToastCenter toasts{scheduler};
    // Where the browser's callback goes; by default the user never comes back from the browser.
    BrowserStandIn::Arrival browserReturns = [](const QUrl&) {};
    // Looks up browserReturns when the callback comes, so a test can still replace it after the
    // browser has been built.
    BrowserStandIn browser{[this](const QUrl& callback) { browserReturns(callback); }};
    WebOAuthSession webSignIns{browser};
    std::shared_ptr<RealAPIClient> client;
    std::unique_ptr<AuthSession> session;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<DictationStore> history;
    std::unique_ptr<AuthView> authView;
    std::unique_ptr<AccountView> accountView;
};
