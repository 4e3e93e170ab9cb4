#pragma once

#include "AccountTestSupport.h"
#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "tests/support/ListGlossary.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingUrlOpener.h"
#include "tests/support/SessionServices.h"

#include <QTemporaryDir>
#include <memory>

// The account that lives on this computer as the program builds it: the session on the demo client,
// with a private data folder, its passwords in the keyring the test gives.
class OnMachineSession : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dataHome.isValid()); }

    AuthSession& makeSession(SecretStore& secrets)
    {
        session = std::make_unique<AuthSession>(
            sessionServices(std::make_shared<MockAPIClient>(glossary, secrets, scheduler), scheduler, toasts,
                            defaults, secrets, webSignIns));
        return *session;
    }

    // Lets a sign-in or sign-up run to its end: the demo's pause, then the password check.
    bool settles()
    {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(MockAPIClient::kPauseSeconds);
                return !session->isAuthenticating();
            },
            AccountTest::kWaitMs);
    }

    PrivateHome dataHome{PrivateHome::testApplication};
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ManualScheduler scheduler;
    ToastCenter toasts{scheduler};
    RecordingUrlOpener browser;
    WebOAuthSession webSignIns{browser};
    ListGlossary glossary;
    std::unique_ptr<AuthSession> session;
};
