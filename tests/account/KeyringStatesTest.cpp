#include "Murlowe/base/Localization.h"
#include "OnMachineSession.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/QtPrinters.h"

using namespace AccountTest;

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
const QString kPassword = QStringLiteral("Quiet-Harbour-42");

// The account that lives on this computer, its password kept by a real Secret Service of the test's
// own that the test takes away, locks, and lets the bus start again with its keyring locked.
class KeyringStatesTest : public OnMachineSession {
protected:
    static void SetUpTestSuite() { s_keyring = new PrivateKeyring; }
    static void TearDownTestSuite()
    {
        delete s_keyring;
        s_keyring = nullptr;
    }

    void SetUp() override
    {
        MURLOWE_REQUIRE(s_keyring->failure());
        OnMachineSession::SetUp();
    }

    AuthSession& makeSession() { return OnMachineSession::makeSession(SecretStore::system()); }

    // A sign-in answered, and the button given back, while the keyring is in that state: a hung
    // keyring call would keep it busy for half a minute.
    ::testing::AssertionResult signsInPromptly(const QString& password)
    {
        session->signIn(AuthProvider::Email, kEmail, password);
        if (!settles())
            return ::testing::AssertionFailure() << "no answer while the keyring is in this state";
        return ::testing::AssertionSuccess();
    }

    static PrivateKeyring* s_keyring;
};

PrivateKeyring* KeyringStatesTest::s_keyring = nullptr;

// One account through the keyring's states, in the order a desktop can go through them: it is
// made while the keyring is open, then the keyring is locked, goes away, and is started again by
// the bus with its keyring locked. No state but the open one lets a password through, right or
// wrong, and each says what stands in the way.
TEST_F(KeyringStatesTest, OnlyAnOpenKeyringLetsTheAccountSignIn)
{
    ASSERT_TRUE(s_keyring->start(PrivateKeyring::Unlock::withPassword));
    AuthSession& s = makeSession();
    s.registerAccount(kEmail, kPassword, QStringLiteral("Ann"));
    ASSERT_TRUE(settles());
    ASSERT_TRUE(s.isSignedIn()) << s.lastError().value_or(QString()).toStdString();
    s.signOut();

    const struct {
        const char* state;
        std::function<bool()> makeIt;
        const char* messageKey;
    } states[] = {
        {"locked", [] { return s_keyring->lock(); }, "auth.error.keyring_locked"},
        {"gone", [] { return s_keyring->stop(); }, "auth.error.keyring_missing"},
        {"started again, locked", [] { return s_keyring->start(PrivateKeyring::Unlock::none); },
         "auth.error.keyring_locked"},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        ASSERT_TRUE(state.makeIt());
        for (const QString& password : {QStringLiteral("Wrong-Password-1"), QString(), kPassword}) {
            ASSERT_TRUE(signsInPromptly(password)) << password.toStdString();
            EXPECT_FALSE(s.isSignedIn()) << password.toStdString();
            EXPECT_EQ(s.lastError(), L(QString::fromLatin1(state.messageKey))) << password.toStdString();
            EXPECT_FALSE(UserStore::load());
        }
    }

    // Open again: the password kept at the sign-up still decides.
    ASSERT_TRUE(s_keyring->stop());
    ASSERT_TRUE(s_keyring->start(PrivateKeyring::Unlock::withPassword));
    ASSERT_TRUE(signsInPromptly(QStringLiteral("Wrong-Password-1")));
    EXPECT_EQ(s.lastError(), L("auth.error.invalid_credentials"));
    ASSERT_TRUE(signsInPromptly(kPassword));
    EXPECT_TRUE(s.isSignedIn()) << s.lastError().value_or(QString()).toStdString();
}

// Without any keyring there is nothing to check a password against, nor to keep one in: an
// account made before passwords were kept does not sign in either.
TEST_F(KeyringStatesTest, WithoutAKeyringNoAccountSignsIn)
{
    ASSERT_TRUE(s_keyring->stop());
    User user;
    user.displayName = QStringLiteral("Ann");
    user.email = kEmail;
    user.memberSince = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    UserStore::save(user);
    AuthSession& s = makeSession();
    s.signOut();
    ASSERT_TRUE(signsInPromptly(kPassword));
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_EQ(s.lastError(), L("auth.error.keyring_missing"));
}

} // namespace
