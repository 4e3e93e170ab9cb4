/*
 * Takes the account that lives on this computer through sign-up, sign-out, sign-in and a profile
 * edit, with the demo client in the place of a service. A test makes its session, then follows
 * each call that takes time with settles, which moves the manual clock and runs the event loop
 * until the call ends. Outcomes are read from the session, from the stored user and from the
 * keyring in memory. These last through a whole test, so a later sign-in depends on what an
 * earlier step left there.
 */
#include "Murlowe/account/LocalPasswords.h"
#include "Murlowe/base/Keychain.h"
#include "Murlowe/base/Localization.h"
#include "OnMachineSession.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/QtPrinters.h"

using namespace AccountTest;

namespace {

const QString kEmail = QStringLiteral("ann@example.test");
const QString kPassword = QStringLiteral("Quiet-Harbour-42");

// The account that lives on this computer, with a keyring in memory.
class OnMachineAccountTest : public OnMachineSession {
protected:
    AuthSession& makeSession() { return OnMachineSession::makeSession(secrets); }
    using OnMachineSession::settles;
    // Waits for one future where the base's settles() waits for the session's sign-in; the using
    // line keeps that one visible beside this overload. The clock moves at each poll because a
    // call can take more than one pause, as a profile update does.
    template <typename T> bool settles(const QFuture<T>& future)
    {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(MockAPIClient::kPauseSeconds);
                return future.isFinished();
            },
            kWaitMs);
    }
    // A failed ASSERT only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test as well.
    void signIn(const QString& password)
    {
        session->signIn(AuthProvider::Email, kEmail, password);
        ASSERT_TRUE(settles());
    }
    QString toastText() const { return toasts.current() ? toasts.current()->message : QString(); }

    MemorySecrets secrets;
};

} // namespace

TEST_F(OnMachineAccountTest, TheSignUpPasswordIsKeptHashedAndAWrongOneIsRefused)
{
    AuthSession& s = makeSession();
    s.registerAccount(kEmail, kPassword, QStringLiteral("Ann"));
    ASSERT_TRUE(settles());
    ASSERT_TRUE(s.isSignedIn()) << toastText().toStdString();
    s.signOut();

    // The refused attempts come first, while nobody is signed in, so none of them can pass on an
    // earlier success. The last one has a leading space and a capital A in the address and still
    // signs in, while a change of case in the password is refused.
    const struct {
        const char* email;
        const char* password;
        bool signsIn;
    } attempts[] = {
        {"ann@example.test", "Wrong-Password-1", false},
        {"ann@example.test", "", false},
        {"ann@example.test", "quiet-harbour-42", false},
        {" Ann@Example.test", "Quiet-Harbour-42", true},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.password);
        s.signIn(AuthProvider::Email, QString::fromUtf8(attempt.email), QString::fromUtf8(attempt.password));
        ASSERT_TRUE(settles());
        EXPECT_EQ(s.isSignedIn(), attempt.signsIn);
        if (!attempt.signsIn) {
            EXPECT_EQ(s.lastError(), L("auth.error.invalid_credentials"));
            EXPECT_EQ(toastText(), L("auth.error.invalid_credentials"));
            // A refused sign-in must leave no stored user, because a new session starts signed in
            // from one.
            EXPECT_FALSE(UserStore::load());
        }
    }

    // The keyring holds a slow salted hash, not the password.
    const std::optional<QString> kept = Keychain::read(LocalPasswords::keyFor(kEmail), secrets);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->startsWith(QStringLiteral("$argon2id$"))) << kept->toStdString();
    EXPECT_FALSE(kept->contains(kPassword));

    // A second sign-up of the address would replace its password: the address is taken.
    s.signOut();
    s.registerAccount(kEmail, QStringLiteral("Other-Password-9"), QStringLiteral("Ann"));
    ASSERT_TRUE(settles());
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_EQ(s.lastError(), L("auth.error.email_taken"));
    // The hash is salted, so even the same password hashed again would give another string.
    // Equality shows that the entry was left alone.
    EXPECT_EQ(Keychain::read(LocalPasswords::keyFor(kEmail), secrets), kept);
}

// An account made before its password was kept: signed in from user.json, no hash anywhere. Its
// first sign-in after a sign-out keeps that password, and from then on only that one signs in.
TEST_F(OnMachineAccountTest, AnAccountWithoutAKeptPasswordTakesItsNextSignInsPassword)
{
    User user;
    user.displayName = QStringLiteral("Ann");
    user.email = kEmail;
    user.memberSince = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    // Saved before the session is made, because the session takes its user from the store when it
    // is built.
    UserStore::save(user);
    AuthSession& s = makeSession();
    ASSERT_TRUE(s.isSignedIn());
    s.signOut();

    ASSERT_NO_FATAL_FAILURE(signIn(kPassword));
    EXPECT_TRUE(s.isSignedIn());
    s.signOut();
    // With no hash kept, this password would be taken as the first one was; the refusal shows that
    // the sign-in above stored its own.
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("Wrong-Password-1")));
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_EQ(s.lastError(), L("auth.error.invalid_credentials"));
    ASSERT_NO_FATAL_FAILURE(signIn(kPassword));
    EXPECT_TRUE(s.isSignedIn());
}

// The profile editor's save, then what a change of screen or the minute's poll does: a refresh.
TEST_F(OnMachineAccountTest, ASavedProfileOutlivesTheNextRefresh)
{
    AuthSession& s = makeSession();
    s.registerAccount(kEmail, kPassword, QStringLiteral("Ann"));
    ASSERT_TRUE(settles());
    ProfilePatch patch;
    patch.firstName = QStringLiteral("Ada");
    patch.lastName = QStringLiteral("Lovelace");
    patch.birthDate = QStringLiteral("1815-12-10");
    const QFuture<void> saved = s.saveProfile(patch);
    ASSERT_TRUE(settles(saved));
    ASSERT_EQ(s.user()->headerTitle(), QStringLiteral("Ada Lovelace"));

    // A refresh that put the demo client's sample profile over the user would lose the saved names
    // here.
    const QFuture<void> refreshed = s.refresh();
    ASSERT_TRUE(settles(refreshed));
    EXPECT_EQ(s.user()->headerTitle(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(s.user()->birthDate, QStringLiteral("1815-12-10"));
    // The stored copy is checked as well as the session's, since the next session starts from it.
    const std::optional<User> stored = UserStore::load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->firstName, QStringLiteral("Ada"));
    EXPECT_EQ(stored->lastName, QStringLiteral("Lovelace"));
    EXPECT_EQ(stored->birthDate, QStringLiteral("1815-12-10"));
}
