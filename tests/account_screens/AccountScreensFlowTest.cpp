/*
 * Walks a user through sign-up, sign-in, password reset, profile editing and sign-out with
 * simulated clicks and keystrokes, then reads the outcome from the session, the requests recorded
 * by the fake service and the data on disk. The fixture holds the session, the fake and the views;
 * authView is destroyed before accountView is built, so the session is what links one screen to
 * the next. Sign-ins, reset requests and the profile save finish through the event loop and are
 * awaited with qWaitFor before they are checked, while sign-out is checked straight after its
 * click.
 */
#include "AccountScreensFixture.h"
#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthProvidersBlock.h"
#include "Murlowe/account_screens/BirthdayCalendar.h"
#include "Murlowe/account_screens/PasswordField.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"
#include "Murlowe/account_screens/ResetForm.h"
#include "Murlowe/account_screens/ResetSentView.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "tests/support/BrowserStandIn.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace AccountTest;

namespace {

class AccountFlowTest : public AccountScreensFixture {
protected:
    // Looks the block up through authView on each call, so it needs a live sign-in view; a
    // reference kept across authView.reset() would dangle.
    AuthProvidersBlock& block() { return *authView->providersBlock(); }
    // Opens the form with the e-mail button first, then types. keyClicks adds to the text already
    // in a field, so the result equals the arguments only on a freshly built view; an empty
    // password types nothing.
    void fillEmailForm(const QString& email, const QString& password)
    {
        QTest::mouseClick(block().emailButton(), Qt::LeftButton);
        QTest::keyClicks(block().emailField(), email);
        QTest::keyClicks(block().passwordField()->input(), password);
    }
    // Used together with isSignedIn() in the waits, so that a test goes on only when the sign-in
    // has also ended and not merely produced a user.
    bool settled() const { return !session->isAuthenticating(); }
    // Needs an accountView built for a signed-in user, because the page has no sign-out button
    // otherwise and findChild would return null.
    void signOutOnThePage()
    {
        QTest::mouseClick(accountView->findChild<QPushButton*>(QStringLiteral("account.signout")),
                          Qt::LeftButton);
        // A failed ASSERT leaves only this helper and the calling test runs on, which is why
        // callers check isSignedIn() themselves afterwards.
        ASSERT_NE(accountView->signOutAlert(), nullptr);
        accountView->signOutAlert()
            ->findChild<QPushButton*>(QStringLiteral("account.signout.confirm"))
            ->click();
    }
};

// One user's whole road through the screens, on the real client against the fake service.
TEST_F(AccountFlowTest, SignUpConfirmSignInResetEditProfileSignOut)
{
    const QString email = QStringLiteral("new.user+mail@example.test");
    // Twelve characters with a digit and capitals, so it meets the sign-up minimum and the primary
    // button becomes enabled.
    const QString password = QStringLiteral("Winter2Moose");

    // Sign up.
    makeAuthView();
    // The tab comes before the form: choosing a tab closes the e-mail form, so the reverse order
    // would leave the fields hidden.
    QTest::mouseClick(authView->findChild<QPushButton*>(QStringLiteral("auth.tab.register")), Qt::LeftButton);
    fillEmailForm(email, password);
    ASSERT_TRUE(block().primaryButton()->isEnabled());
    QTest::mouseClick(block().primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isSignedIn() && settled(); }, kWaitMs))
        << toastText().toStdString();
    // No name is typed at sign-up; the client sends the part of the address before the @, with the
    // "+mail" tag kept.
    const QJsonObject registration = fake.requests("POST", "/api/v1/auth/register").first().json();
    EXPECT_EQ(registration.value("displayName").toString(), QStringLiteral("new.user+mail"));
    EXPECT_FALSE(session->user()->emailConfirmed);

    // The user follows the confirmation link; the next profile refresh sees it.
    fake.setProfileValue(email, QStringLiteral("emailConfirmed"), true);
    // The confirmation was set on the fake only. The refresh has to finish before user() is read,
    // or the check would still see the unconfirmed record.
    auto refreshed = session->refresh();
    ASSERT_TRUE(settle(refreshed));
    EXPECT_TRUE(session->user()->emailConfirmed);

    // Sign out from the account page, after the confirmation.
    authView.reset();
    makeAccountView();
    signOutOnThePage();
    ASSERT_FALSE(session->isSignedIn());

    // Forgot the password: the reset form takes the typed address, trimmed on the wire.
    makeAuthView();
    // The spaces are typed on purpose: the reset form must show them as typed, while the request
    // and the recipient carry the address without them.
    fillEmailForm(QStringLiteral(" ") + email + QStringLiteral(" "), QString());
    QTest::mouseClick(block().forgotPasswordLink(), Qt::LeftButton);
    EXPECT_EQ(authView->resetForm()->addressField()->text(),
              QStringLiteral(" ") + email + QStringLiteral(" "));
    QTest::mouseClick(authView->resetForm()->requestButton(), Qt::LeftButton);
    // The comparison covers the recipient as well as the stage, so it holds only if the address
    // was trimmed before it was stored.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return authView->resetStage() == AuthView::PasswordResetStage::sent(email); }, kWaitMs));
    EXPECT_EQ(fake.requests("POST", "/api/v1/auth/forgot-password").first().json().value("email").toString(),
              email);
    EXPECT_TRUE(authView->resetSentView()->subtitle()->text().contains(email));
    QTest::mouseClick(authView->resetSentView()->backButton(), Qt::LeftButton);
    // Going back leads to the open e-mail form and not to the list of providers, so the fields can
    // be used next without another click on the e-mail button.
    ASSERT_TRUE(authView->isEmailFormShown());

    // Sign in with Return in the password field.
    block().emailField()->clear();
    // The field still held the padded address. The password field was never filled in this view,
    // so typing into it gives exactly the password.
    authView->setEmail(email);
    QTest::keyClicks(block().passwordField()->input(), password);
    QTest::keyClick(block().passwordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isSignedIn() && settled(); }, kWaitMs))
        << toastText().toStdString();
    EXPECT_EQ(fake.requests("POST", "/api/v1/auth/login").last().json().value("email").toString(), email);

    // Edit the profile on the account page.
    authView.reset();
    makeAccountView();
    QTest::mouseClick(accountView->findChild<QAbstractButton*>(QStringLiteral("account.profileButton")),
                      Qt::LeftButton);
    // The pointer is good only while the sheet is open; after a successful save profileEditor() is
    // null and the sheet must not be touched.
    ProfileEditSheet* sheet = accountView->profileEditor();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->firstNameField(), QStringLiteral("Nina"));
    QTest::keyClicks(sheet->lastNameField(), QStringLiteral("Park"));
    QTest::mouseClick(sheet->calendarButton(), Qt::LeftButton);
    ASSERT_NE(sheet->calendar(), nullptr);
    // Year and month only turn the calendar to July 1991; the date is chosen by pick, which leaves
    // the shown month alone.
    sheet->calendar()->setYear(1991);
    sheet->calendar()->setMonth(7);
    sheet->calendar()->pick(QDate(1991, 7, 9));
    // The field shows day.month.year while the service receives ISO order. Day 9 and month 7 could
    // both be months, so swapping them would give another real date, 07.09.1991, and fail here.
    EXPECT_EQ(sheet->birthField()->text(), QStringLiteral("09.07.1991"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountView->profileEditor() == nullptr; }, kWaitMs));
    EXPECT_EQ(fake.me(email).value("birthDate").toString(), QStringLiteral("1991-07-09"));
    // One turn of the event loop lets the page take up the saved profile; the labels are looked up
    // only after it.
    QTest::qWait(0);
    EXPECT_EQ(accountView->findChild<QLabel*>(QStringLiteral("account.title"))->text(),
              QStringLiteral("Nina Park"));
    EXPECT_TRUE(accountView->findChild<QAbstractButton*>(QStringLiteral("account.profileButton"))
                    ->property("complete")
                    .toBool());

    // And out again.
    signOutOnThePage();
    EXPECT_FALSE(session->isSignedIn());
    // Signing out must also remove the stored user, or the next launch could find an account that
    // has been left.
    EXPECT_FALSE(QFile::exists(m_dataHome.path(QStringLiteral("data/Murlowe/user.json"))));
}

// What is typed into the sign-in form is in no modal window, yet a restart would lose it; once it
// has signed the user in, there is nothing left to lose.
TEST_F(AccountFlowTest, TypedSignInFieldsCountAsUnsavedInputUntilTheySignIn)
{
    makeAuthView();
    QTest::mouseClick(block().emailButton(), Qt::LeftButton);
    EXPECT_FALSE(UnsavedInput::isOpen()) << "an empty form";
    QTest::keyClicks(block().emailField(), kEmail);
    EXPECT_TRUE(UnsavedInput::isOpen()) << "an address typed";
    block().emailField()->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, so the address held by the view is
    // emptied through setEmail as well.
    authView->setEmail(QString());
    EXPECT_FALSE(UnsavedInput::isOpen()) << "the address taken back";

    QTest::keyClicks(block().emailField(), kEmail);
    QTest::keyClicks(block().passwordField()->input(), kPassword);
    QTest::mouseClick(block().primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isSignedIn() && settled(); }, kWaitMs))
        << toastText().toStdString();
    // The view is still alive here, so the result comes from the sign-in and not from the form
    // being destroyed.
    EXPECT_FALSE(UnsavedInput::isOpen()) << "the typed fields went into the sign-in";
}

// The browser stand-in follows the authorisation address to the fake service, which sends it on
// to the app's scheme; the desktop would start `murlowe` with that address, so the test does, and
// that second process hands it over the instance channel to the waiting sign-in.
TEST_F(AccountFlowTest, GoogleButtonSignsInThroughASecondLaunch)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Owner-only access, 0700, is what the XDG base directory specification asks of a runtime
    // directory.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    fake.setOAuthAccount(QStringLiteral("google"), QStringLiteral("gina@example.test"));
    // The second process gets the same directory as XDG_RUNTIME_DIR, and both sides must arrive at
    // the same path to meet.
    InstanceChannel channel(QDir(runtime.path()).filePath(QStringLiteral("murlowe-instance")));
    ASSERT_TRUE(channel.listen());
    QObject::connect(&channel, &InstanceChannel::argumentsReceived, [this](const QStringList& arguments) {
        for (const QString& argument : arguments)
            webSignIns.deliverCallback(QUrl(argument));
    });
    QProcess secondLaunch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    secondLaunch.setProcessEnvironment(environment);
    // Called with the redirect to the app's scheme. It captures the local process by reference
    // although browserReturns belongs to the fixture, so it must not run after this test body
    // ends.
    browserReturns = [&](const QUrl& callback) {
        // FullyEncoded keeps the percent escapes, so the query parameters reach the other process
        // unchanged.
        secondLaunch.start(QStringLiteral(MURLOWE_EXECUTABLE), {callback.toString(QUrl::FullyEncoded)});
    };

    makeAuthView();
    QTest::mouseClick(block().googleButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isSignedIn() && settled(); }, kWaitMs))
        << toastText().toStdString();
    EXPECT_EQ(session->user()->email, QStringLiteral("gina@example.test"));
    EXPECT_EQ(session->user()->provider, AuthProvider::Google);
    // waitForFinished returns false for a process that has already ended, so the state is tested
    // first.
    ASSERT_TRUE(secondLaunch.state() == QProcess::NotRunning || secondLaunch.waitForFinished(kWaitMs));
    EXPECT_EQ(secondLaunch.exitCode(), 0);
    EXPECT_FALSE(block().browserWait()->isVisibleTo(authView.get()));
}

TEST_F(AccountFlowTest, InAppCancelEndsAWaitingBrowserSignInQuietly)
{
    browserReturns = [](const QUrl&) {}; // the user never comes back from the browser
    makeAuthView();
    QTest::mouseClick(block().yandexButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return block().browserWait()->isVisibleTo(authView.get()); }, kWaitMs));
    const QList<QPushButton*> cancel = block().browserWait()->findChildren<QPushButton*>();
    // With exactly one button in the waiting panel, first() below can only be the cancel button.
    ASSERT_EQ(cancel.size(), 1);
    QTest::mouseClick(cancel.first(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs));
    EXPECT_FALSE(session->isSignedIn());
    // A cancel is the user's own choice and must not be reported as a failed sign-in.
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(block().browserWait()->isVisibleTo(authView.get()));
}

} // namespace
