/*
 * Builds an onboarding flow over real session and settings code with scripted surroundings, and
 * drives it with one-word actions. A test first stores the step it wants in m_defaults and signs
 * in if needed, then calls makeFlow(), and then passes words to run(), which acts on whatever page
 * is current. The flow and the test share the same settings, session and scheduler, so a test can
 * change or inspect them while the flow is up.
 */
#pragma once

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/onboarding/BackButton.h"
#include "Murlowe/onboarding/HotkeyOnboardingView.h"
#include "Murlowe/onboarding/OnboardingFlow.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/PermissionsView.h"
#include "Murlowe/onboarding/WelcomeView.h"
#include "OnboardingTestParts.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/FakeService.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateSettings.h"
#include "tests/support/RecordingUrlOpener.h"
#include "tests/support/SessionServices.h"

#include <QTest>
#include <gtest/gtest.h>

// The one account the fake service is given; signIn() uses the same pair.
inline const QString kEmail = QStringLiteral("ann@example.test");
inline const QString kPassword = QStringLiteral("correct-horse");
// An upper limit in milliseconds: a wait ends as soon as its condition holds.
inline constexpr int kWaitMs = 10000;

// The flow on a private home, a real session against the fake service on 127.0.0.1 (secrets in
// memory), and pages whose desktop is scripted. Model preparation never gets past its first wait:
// the scheduler moves only when a test says.
class OnboardingFlowFixture : public testing::Test, protected PrivateSettings {
protected:
    OnboardingFlowFixture()
    {
        // L() reads the shared centre, so the pages' language is switched there.
        LocalizationCenter::shared().setLanguage(AppLanguage::En);
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. The service starts before its address is asked for.
        EXPECT_TRUE(m_fake.start());
        m_fake.addAccount(kEmail, kPassword, QStringLiteral("Ann"));
        qputenv("MURLOWE_API_BASE", m_fake.baseUrl().toString().toUtf8());
        auto client = std::make_shared<RealAPIClient>(m_secrets, m_defaults, RealAPIClient::Options());
        m_session = std::make_unique<AuthSession>(
            sessionServices(client, m_scheduler, m_toasts, m_defaults, m_secrets, m_webSignIns));
    }
    ~OnboardingFlowFixture() override
    {
        // The flow was built over the session, so it goes first. The variable belongs to the whole
        // process and would otherwise reach later tests.
        m_flow.reset();
        m_session.reset();
        qunsetenv("MURLOWE_API_BASE");
    }

    // The stored step and m_hotkeys have to be set before this call. When a flow already exists,
    // the new one is built before the old one is destroyed, so a test that wants only one alive at
    // a time resets m_flow first. The bridge is looked up through m_bridge at each use, so
    // pointing that elsewhere also affects a flow already built.
    OnboardingFlow& makeFlow()
    {
        m_flow = std::make_unique<OnboardingFlow>(OnboardingFlow::Services{
            .settings = m_settings,
            .defaults = m_defaults,
            .session = *m_session,
            .bootstrap = {.downloader = m_downloader,
                          .detectChip = [] { return Chip::Intel; },
                          .bridge = [this]() -> WhisperBridgeProtocol& { return *m_bridge; },
                          .scheduler = m_scheduler},
            .permissions = {.monitor = m_permissions,
                            .relaunch = m_desktop.relaunch(),
                            .settings = m_opener,
                            .requestMicrophone = [] { return true; }},
            .hotkeys = m_hotkeys,
            .signInView = {},
        });
        return *m_flow;
    }

    void signIn()
    {
        m_session->signIn(AuthProvider::Email, kEmail, kPassword);
        // Both conditions are needed: the wait must not end while the session is still
        // authenticating. A failed ASSERT leaves only this function, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_session->isSignedIn() && !m_session->isAuthenticating(); },
                                    kWaitMs));
    }

    // Runs one word of a script: show, continue (the page's own button), advance, back, signin, signout.
    void run(const QString& action)
    {
        // Read afresh for each word, since the word before may have changed the page.
        QWidget* page = m_flow->currentView();
        if (action == u"show") {
            m_flow->show();
        } else if (action == u"continue") {
            // Only these three pages have a case; "continue" on the sign-in or model page fails
            // the test.
            if (auto* welcome = qobject_cast<WelcomeView*>(page))
                welcome->continueButton()->click();
            else if (auto* permissions = qobject_cast<PermissionsView*>(page))
                permissions->continueButton()->click();
            else if (auto* hotkey = qobject_cast<HotkeyOnboardingView*>(page))
                hotkey->continueButton()->click();
            else
                ADD_FAILURE() << "no continue button on this page";
        } else if (action == u"advance") {
            // Goes to the flow directly, past the page's button and any condition the page puts on
            // it.
            m_flow->advance();
        } else if (action == u"back") {
            m_flow->findChild<BackButton*>()->click();
        } else if (action == u"signin") {
            signIn();
        } else if (action == u"signout") {
            m_session->signOut();
        } else {
            ADD_FAILURE() << "unknown action " << action.toStdString();
        }
        // Lets posted events run, so that the next word or check meets the settled flow.
        QCoreApplication::processEvents();
    }

    // Members are built in this order and several take earlier ones: the toasts need the
    // scheduler, the downloader needs the locations and the model server, the monitor needs the
    // desktop. Keep each one below what it uses.
    ManualScheduler m_scheduler;
    ToastCenter m_toasts{m_scheduler};
    FakeService m_fake;
    MemorySecrets m_secrets;
    RecordingUrlOpener m_browser;
    WebOAuthSession m_webSignIns{m_browser};
    std::unique_ptr<AuthSession> m_session;
    LoopbackFileServer m_models;
    ModelLocations m_locations{m_home.path(QStringLiteral("data/Murlowe"))};
    ModelDownloader m_downloader{m_locations, unpinnedServer(m_models.baseUrl(), 2000)};
    FakeEngine m_engine;
    // A pointer, so that a test can put another engine in place of m_engine.
    WhisperBridgeProtocol* m_bridge = &m_engine;
    ScriptedDesktop m_desktop;
    SystemSettingsOpener m_opener{m_desktop.openerServices()};
    PermissionsMonitor m_permissions{m_desktop.monitorServices(m_scheduler)};
    // Null unless a test sets it, in which case the flow is built without a hotkey manager.
    HotkeyManager* m_hotkeys = nullptr;
    std::unique_ptr<OnboardingFlow> m_flow;
};
