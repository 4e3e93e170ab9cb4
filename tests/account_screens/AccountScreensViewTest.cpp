/*
 * Checks the sign-in screen and the account page widget by widget: what is visible, enabled and
 * written after a click, a key press or an answer from the service. The fake service is steered
 * with respond, hold and release, so that failures and late answers come at a chosen moment, and
 * messages to the user are read from the toasts, which outlive the views. The account page
 * replaces its labels when it is rebuilt, so its parts are looked up by object name each time and
 * not kept. Expected texts mostly come from L() in the current language; the ones spelled out also
 * prove the translation and its plural forms.
 */
#include "AccountScreensFixture.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthProvidersBlock.h"
#include "Murlowe/account_screens/LanguageMenuButton.h"
#include "Murlowe/account_screens/PasswordField.h"
#include "Murlowe/account_screens/PasswordStrengthBar.h"
#include "Murlowe/account_screens/RequirementsList.h"
#include "Murlowe/account_screens/ResetForm.h"
#include "Murlowe/account_screens/ResetSentView.h"
#include "Murlowe/ui/AlertOverlay.h"
#include "tests/support/ListGlossary.h"
#include "tests/support/MemorySecrets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace AccountTest;

namespace {

class SignInScreenTest : public AccountScreensFixture {
protected:
    AuthProvidersBlock& block() { return *authView->providersBlock(); }
    // isVisibleTo tells whether the widget would show if the view did: a hidden parent in between
    // counts, but the view itself need not be on screen.
    bool shown(QWidget* widget) { return widget->isVisibleTo(authView.get()); }
    // Finds the tab by object name, which stays the same in both languages, unlike its text.
    QPushButton* tab(AuthMode mode)
    {
        return authView->findChild<QPushButton*>(
            mode == AuthMode::Login ? QStringLiteral("auth.tab.login") : QStringLiteral("auth.tab.register"));
    }
    // Focus is set first because the format error depends on entering and leaving the field, and
    // key events sent to a widget do not move the focus.
    void typeEmail(const QString& text)
    {
        block().emailField()->setFocus();
        QTest::keyClicks(block().emailField(), text);
    }
    // The keys go straight to the password field and the focus stays where it was, so this does
    // not count as leaving the e-mail field.
    void typePassword(const QString& text) { QTest::keyClicks(block().passwordField()->input(), text); }
    // Moves the keyboard focus out of the e-mail field.
    void leaveEmail() { block().passwordField()->input()->setFocus(); }
};

TEST_F(SignInScreenTest, TabsAndTheEmailFormKeepWhatWasTyped)
{
    AuthView& view = makeAuthView();
    EXPECT_TRUE(shown(block().emailButton()));
    EXPECT_FALSE(shown(block().emailForm()));
    QTest::mouseClick(block().emailButton(), Qt::LeftButton);
    ASSERT_TRUE(shown(block().emailForm()));
    EXPECT_TRUE(shown(block().forgotPasswordLink()));
    EXPECT_FALSE(shown(block().strengthBar()));
    typeEmail(QStringLiteral("ann@example.test"));
    typePassword(QStringLiteral("secret"));

    // Changing the tab closes the form but keeps both texts; they are found again when the form is
    // reopened below.
    QTest::mouseClick(tab(AuthMode::Register), Qt::LeftButton);
    EXPECT_EQ(view.mode(), AuthMode::Register);
    EXPECT_FALSE(shown(block().emailForm()));
    EXPECT_EQ(block().emailButton()->text(), L(QStringLiteral("auth.provider.email.register")));
    QTest::mouseClick(block().emailButton(), Qt::LeftButton);
    EXPECT_EQ(block().emailField()->text(), QStringLiteral("ann@example.test"));
    EXPECT_EQ(block().passwordField()->input()->text(), QStringLiteral("secret"));
    // The same form serves both tabs: sign-up shows the strength bar and the rules, sign-in the
    // forgotten-password link.
    EXPECT_TRUE(shown(block().strengthBar()));
    EXPECT_TRUE(shown(block().requirements()));
    EXPECT_FALSE(shown(block().forgotPasswordLink()));

    // The selected tab again still closes the form; "back" does too.
    QTest::mouseClick(tab(AuthMode::Register), Qt::LeftButton);
    EXPECT_FALSE(view.isEmailFormShown());
    view.showEmailForm();
    QTest::mouseClick(block().backLink(), Qt::LeftButton);
    EXPECT_FALSE(view.isEmailFormShown());
    // Closing the form only hides it; the view still holds the password.
    EXPECT_EQ(view.password(), QStringLiteral("secret"));
}

// The error needs two things: the field has been left with text in it, and it does not have the
// focus now. emailBlurred() remembers the first, and the focus alone decides the rest.
TEST_F(SignInScreenTest, FormatErrorShowsOnlyAfterLeavingTheField)
{
    AuthView& view = makeAuthView();
    view.showEmailForm();
    block().emailField()->setFocus();
    leaveEmail();
    EXPECT_FALSE(view.emailBlurred()) << "an empty field arms nothing";

    // The address has no dot after the @, so it is malformed from the start, yet nothing is shown
    // while it is being typed.
    typeEmail(QStringLiteral("ann@example"));
    EXPECT_FALSE(shown(block().emailError()));
    leaveEmail();
    EXPECT_TRUE(shown(block().emailError()));
    // The tab switch closes the form, so it is reopened before the check.
    view.selectTab(AuthMode::Register);
    view.showEmailForm();
    EXPECT_TRUE(view.emailBlurred()) << "a tab switch leaves the error armed";
    block().emailField()->setFocus();
    EXPECT_FALSE(shown(block().emailError())) << "focusing the field hides it at once";
    EXPECT_EQ(view.email(), QStringLiteral("ann@example"));
}

TEST_F(SignInScreenTest, PrimaryButtonAndRegisterRules)
{
    AuthView& view = makeAuthView();
    view.selectTab(AuthMode::Register);
    view.showEmailForm();
    EXPECT_FALSE(block().primaryButton()->isEnabled());
    typeEmail(QStringLiteral("new@example.test"));
    // Seven lower-case letters miss the length, the digit and the capital, so the button stays off
    // although the address is well formed.
    typePassword(QStringLiteral("abcdefg"));
    EXPECT_FALSE(block().primaryButton()->isEnabled());
    EXPECT_EQ(block().strengthBar()->strength(), PasswordStrength::Weak);
    // The label is found once and read again after more typing, so the list has to update its
    // marks in place and not replace them.
    const QList<QLabel*> marks = block().requirements()->findChildren<QLabel*>(QStringLiteral("length"));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->property("symbol").toString(), QStringLiteral("circle"));
    // Typing continues after the seven letters and gives abcdefgH1, nine characters that meet all
    // three rules.
    typePassword(QStringLiteral("H1"));
    EXPECT_EQ(marks[0]->property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(block().primaryButton()->isEnabled());
    // The eye button changes only how the text is shown. Its accessible name tells what the next
    // press does, so it reads "hide" while the password is visible.
    QTest::mouseClick(block().passwordField()->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(block().passwordField()->input()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(block().passwordField()->eyeButton()->accessibleName(),
              L(QStringLiteral("auth.password.hide")));
    EXPECT_EQ(block().passwordField()->input()->text(), QStringLiteral("abcdefgH1"));
}

TEST_F(SignInScreenTest, WrongPasswordIsReportedByTheSessionAndTheFormStays)
{
    AuthView& view = makeAuthView();
    view.showEmailForm();
    typeEmail(kEmail);
    typePassword(QStringLiteral("wrong"));
    QTest::keyClick(block().passwordField()->input(), Qt::Key_Return);
    // The wait is for the message, since a refused sign-in changes nothing else that could be
    // waited for here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toastText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(toastText(), L(QStringLiteral("auth.error.invalid_credentials")));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(block().emailField()->text(), kEmail);
    // The button is enabled again only with the form still filled and the attempt over, so the
    // user can correct the password and retry.
    EXPECT_TRUE(block().primaryButton()->isEnabled());
}

// Return takes the same condition as the primary button: with no password the form is incomplete
// and must not be sent.
TEST_F(SignInScreenTest, ReturnInAnIncompleteFormSendsNothing)
{
    AuthView& view = makeAuthView();
    view.showEmailForm();
    typeEmail(kEmail);
    QTest::keyClick(block().emailField(), Qt::Key_Return);
    // An empty request list means something only once a login request would have had time to
    // arrive, hence this check before it.
    ASSERT_TRUE(sentinelArrived());
    EXPECT_TRUE(fake.requests("POST", "/api/v1/auth/login").isEmpty());
}

TEST_F(SignInScreenTest, ResetBlankFailedAndLateAnswers)
{
    AuthView& view = makeAuthView();
    view.showEmailForm();
    QTest::mouseClick(block().forgotPasswordLink(), Qt::LeftButton);
    ASSERT_EQ(view.resetStage(), AuthView::PasswordResetStage::form());
    // The reset form takes the place of the providers block; the two are not shown together.
    EXPECT_FALSE(shown(&block()));
    QTest::keyClicks(view.resetForm()->addressField(), QStringLiteral(" \t "));
    QTest::mouseClick(view.resetForm()->requestButton(), Qt::LeftButton);
    // Read without waiting: a blank address is refused on the spot, before a request is made.
    EXPECT_EQ(toastText(), L(QStringLiteral("auth.reset.email_required")));
    EXPECT_TRUE(fake.requests("POST", "/api/v1/auth/forgot-password").isEmpty());

    view.setEmail(kEmail);
    // The 500 answers the next reset request; the held one further down succeeds again.
    fake.respond("POST", "/api/v1/auth/forgot-password", 500);
    QTest::mouseClick(view.resetForm()->requestButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return toastText() == L(QStringLiteral("auth.reset.failed")); }, kWaitMs));
    // After a failure the form stays open with its address, so the user can simply ask again.
    EXPECT_EQ(view.resetStage(), AuthView::PasswordResetStage::form());

    // A success after going back still shows the confirmation.
    fake.hold("POST", "/api/v1/auth/forgot-password");
    view.requestPasswordReset();
    // The request must have reached the service before the user goes back; otherwise this would
    // not test an answer that arrives late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    QTest::mouseClick(view.resetForm()->backLink(), Qt::LeftButton);
    EXPECT_TRUE(view.isEmailFormShown());
    fake.release("POST", "/api/v1/auth/forgot-password");
    // Only the kind of stage matters here, not the recipient: the confirmation replaces the
    // sign-in form the user had returned to.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.resetStage().kind == AuthView::PasswordResetStage::Kind::Sent; }, kWaitMs));

    // An answer for a screen that is gone touches nothing; a failure still says so.
    view.backToSignIn();
    fake.respond("POST", "/api/v1/auth/forgot-password", 503);
    fake.hold("POST", "/api/v1/auth/forgot-password");
    // The earlier failure used the same text, so a toast left over from it would satisfy the last
    // wait at once.
    toasts.dismiss();
    view.requestPasswordReset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    // The view is destroyed while its request is held, and the reference to it must not be used
    // from here on. The toasts belong to the fixture, so the failure can still be told.
    authView.reset();
    fake.release("POST", "/api/v1/auth/forgot-password");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return toastText() == L(QStringLiteral("auth.reset.failed")); }, kWaitMs));
}

// The account that lives on this computer has nothing that could mail a link: the screen never says
// one was sent, and says what the user can do instead, in the interface language.
TEST_F(SignInScreenTest, AResetOnTheAccountOfThisComputerSaysNoLinkCanBeSent)
{
    ListGlossary glossary;
    MemorySecrets secrets;
    // Works on the test scheduler, so its pauses pass when the test advances the clock and not in
    // real time.
    MockAPIClient onThisComputer(glossary, secrets, scheduler);
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        useLanguage(language);
        toasts.dismiss();
        // Built by hand because this view needs the local client in the place where makeAuthView
        // would put the one for the fake service.
        authView = std::make_unique<AuthView>(
            AuthView::Services{*session, onThisComputer, toasts, *settings, AccountServiceState{}, {}});
        AuthView& view = *authView;
        view.openResetForm();
        view.setEmail(QStringLiteral(" Ann@Example.test "));
        view.requestPasswordReset();
        scheduler.advance(MockAPIClient::kPauseSeconds);
        // Either outcome ends the wait, so a confirmation shown by mistake fails at once in the
        // stage check below and does not run into the timeout.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !toastText().isEmpty() || view.resetStage() != AuthView::PasswordResetStage::form();
            },
            kWaitMs));
        EXPECT_EQ(view.resetStage(), AuthView::PasswordResetStage::form());
        EXPECT_EQ(toastText(), L(QStringLiteral("auth.reset.no_service")));
        // L() is used on both sides of the check above, so a key without a translation could match
        // itself; this catches a toast that shows the bare key.
        EXPECT_FALSE(toastText().startsWith(QLatin1String("auth.")));
        // Five more seconds on the scheduler must leave the message standing, since it carries
        // advice to be read.
        scheduler.advance(5);
        EXPECT_FALSE(toastText().isEmpty()) << "the notice went before it could be read";
    }
}

// No address has been typed on such a launch, so the confirmation names the demo address, and its
// back button leads to the providers.
TEST_F(SignInScreenTest, LaunchedOnTheConfirmation)
{
    AuthView& view = makeAuthView({}, {.resetSent = true});
    EXPECT_TRUE(shown(view.resetSentView()));
    EXPECT_FALSE(shown(&block()));
    EXPECT_TRUE(view.resetSentView()->subtitle()->text().contains(AuthView::kDemoResetAddress));
    QTest::mouseClick(view.resetSentView()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(shown(&block()));
}

TEST_F(SignInScreenTest, ServiceTextIsShownAsPlainText)
{
    AuthView& view = makeAuthView();
    // The tags pass the address rule, which forbids only white space and a second @, so text like
    // this can reach the label.
    const QString address = QStringLiteral("<b>ann</b>@example.test");
    view.setEmail(QStringLiteral("  ") + address);
    view.openResetForm();
    view.requestPasswordReset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.resetStage().kind == AuthView::PasswordResetStage::Kind::Sent; }, kWaitMs));
    EXPECT_EQ(fake.requests("POST", "/api/v1/auth/forgot-password").last().json().value("email").toString(),
              address);
    // The recipient is trimmed like the address in the request, while the text in the field keeps
    // its leading spaces.
    EXPECT_EQ(view.resetStage().recipient, address);
    EXPECT_EQ(view.email(), QStringLiteral("  ") + address);
    // QLabel guesses the format by default and would draw <b> as bold, hiding the tags; plain text
    // shows the address letter by letter.
    EXPECT_EQ(view.resetSentView()->subtitle()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view.resetSentView()->subtitle()->text().contains(address));
}

TEST_F(SignInScreenTest, BrowserSignInsWithoutAServiceAreShownUnavailable)
{
    AccountServiceState local;
    local.googleSignInAvailable = false;
    local.yandexSignInAvailable = false;
    local.accountIsLocalOnly = true;
    makeAuthView(local);
    EXPECT_FALSE(block().googleButton()->isEnabled());
    EXPECT_FALSE(block().yandexButton()->isEnabled());
    EXPECT_TRUE(shown(block().unavailableNote()));
    EXPECT_EQ(block().unavailableNote()->text(), L(QStringLiteral("auth.provider.unavailable")));
    // Called directly, past the disabled button: the method itself has to refuse, and must leave
    // neither a running authentication nor a waiting browser sign-in.
    authView->signInWithGoogle();
    EXPECT_FALSE(session->isAuthenticating());
    EXPECT_FALSE(webSignIns.isWaiting());

    // A service, but this build carries no sign-in identifiers: the note does not blame the service.
    authView.reset();
    // Google and Yandex stay unavailable as before; accountIsLocalOnly alone decides which of the
    // two notes is shown.
    local.accountIsLocalOnly = false;
    makeAuthView(local);
    EXPECT_FALSE(block().googleButton()->isEnabled());
    EXPECT_EQ(block().unavailableNote()->text(), L(QStringLiteral("auth.provider.not_set_up")));

    authView.reset();
    // The default state offers both browser sign-ins, so the note disappears with no flag set.
    makeAuthView();
    EXPECT_TRUE(block().googleButton()->isEnabled());
    EXPECT_FALSE(shown(block().unavailableNote()));
}

TEST_F(SignInScreenTest, LanguageMenuSwitchesEveryText)
{
    useLanguage(AppLanguage::Ru);
    AuthView& view = makeAuthView();
    const QString russianTitle = L(QStringLiteral("auth.title.login"));
    QMenu* menu = view.languageMenu()->menu();
    ASSERT_EQ(menu->actions().size(), 3);
    // The menu's second entry is Russian and its third English, as the checks before and after the
    // switch show.
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->actions()[2]->trigger();
    EXPECT_EQ(settings->language(), AppLanguage::En);
    // The setting changes at once but the text table follows later, so the texts are compared only
    // when the table reports "en".
    ASSERT_TRUE(
        QTest::qWaitFor([] { return LocalizationCenter::shared().tableCode() == QStringLiteral("en"); }));
    EXPECT_NE(L(QStringLiteral("auth.title.login")), russianTitle);
    // Spelled out and not taken from L(), so it proves that the existing button got the new text.
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("auth.tab.login"))->text(),
              QStringLiteral("Sign in"));
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    EXPECT_EQ(view.languageMenu()->text(), displayName(AppLanguage::En));
}

// ---- account page --------------------------------------------------------------------------------

class AccountPageTest : public AccountScreensFixture {
protected:
    // Returns null when the page has no such part, which the tests use to show absence; figure()
    // needs the label to exist.
    template <typename T = QWidget> T* part(const char* name)
    {
        return accountView->findChild<T*>(QString::fromLatin1(name));
    }
    QString figure(const char* name) { return part<QLabel>(name)->text(); }
};

// Without a user the page has neither a title nor a sign-out button, so there is nothing to act on
// by mistake.
TEST_F(AccountPageTest, NobodySignedInShowsNothing)
{
    makeAccountView();
    EXPECT_EQ(part("account.title"), nullptr);
    EXPECT_EQ(part("account.signout"), nullptr);
}

// A null pointer means the field is absent from the profile, unlike a string of spaces, which is
// present but blank.
struct LookCase {
    const char* firstName;
    const char* lastName;
    const char* birthDate;
    bool complete;
};

// AccountPageTest is an ordinary fixture, so the parameter is added with WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ProfileButtonLook : public AccountPageTest, public testing::WithParamInterface<LookCase> {};

TEST_P(ProfileButtonLook, FollowsTheThreeFields)
{
    // Skips null values, so the key is never set on the fake's record.
    auto put = [&](const char* key, const char* value) {
        if (value)
            fake.setProfileValue(kEmail, QString::fromLatin1(key), QString::fromUtf8(value));
    };
    put("firstName", GetParam().firstName);
    put("lastName", GetParam().lastName);
    put("birthDate", GetParam().birthDate);
    // The profile is prepared first, because the session gets its record when it signs in.
    signIn();
    makeAccountView();
    auto* button = part<QAbstractButton>("account.profileButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("complete").toBool(), GetParam().complete);
    EXPECT_EQ(button->text(), L(GetParam().complete ? QStringLiteral("account.profile.edit")
                                                    : QStringLiteral("account.profile.fill")));
}

// Only presence counts: a last name of three spaces leaves the profile incomplete, while "someday"
// completes it although it is no date.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileButtonLook,
                         testing::Values(LookCase{"Ann", "   ", "1990-05-12", false},
                                         LookCase{"Ann", "Lee", "1990-05-12", true},
                                         LookCase{"Ann", "Lee", "someday", true},
                                         LookCase{"Ann", "Lee", nullptr, false}));

TEST_F(AccountPageTest, ShowsWhoAndTheHistoryFigures)
{
    // Noon UTC is still 3 May in time zones from UTC−12 to just under UTC+12, so the expected day
    // does not depend on where the test runs.
    fake.setProfileValue(kEmail, QStringLiteral("memberSince"), QStringLiteral("2024-05-03T12:00:00Z"));
    signIn();
    AccountServiceState local;
    local.accountIsLocalOnly = true;
    makeAccountView(local);
    EXPECT_EQ(figure("account.title"), QStringLiteral("ann"));
    EXPECT_EQ(figure("account.email"), kEmail);
    EXPECT_EQ(part("account.provider")->accessibleName(), L(QStringLiteral("account.provider.email")));
    EXPECT_EQ(figure("account.usage.week"), QStringLiteral("0 words"));
    EXPECT_EQ(figure("account.usage.total"), QStringLiteral("0 dictations"));
    EXPECT_EQ(figure("account.member_since"), QStringLiteral("Member since 3 May 2024"));
    EXPECT_NE(part("account.local_only"), nullptr);

    history->record(QStringLiteral("one two three"), 1.0);
    // The new figures appear after a turn of the event loop. Three words and one dictation also
    // check the singular "dictation" against the plural used for zero.
    QTest::qWait(0);
    EXPECT_EQ(figure("account.usage.week"), QStringLiteral("3 words"));
    EXPECT_EQ(figure("account.usage.total"), QStringLiteral("1 dictation"));

    useLanguage(AppLanguage::Ru);
    QTest::qWait(0);
    // Russian takes the form "слова" for 3, and the month in the date stands in the genitive,
    // "мая", unlike the calendar's heading "Май".
    EXPECT_EQ(figure("account.usage.week"), QStringLiteral("3 слова"));
    EXPECT_EQ(figure("account.member_since"), QStringLiteral("С нами с 3 мая 2024"));
}

// The profile is refreshed every minute; the page is built again only when the record changed, so
// it does not jump back to its top under the reader once a minute.
TEST_F(AccountPageTest, IsRebuiltOnlyWhenARefreshChangedTheRecord)
{
    signIn();
    makeAccountView();
    // QPointer turns null when the label is destroyed, which is how a rebuild is noticed; a plain
    // pointer would dangle.
    const QPointer<QLabel> title = part<QLabel>("account.title");
    ASSERT_TRUE(title);
    for (int poll = 0; poll < 2; ++poll)
        ASSERT_TRUE(AccountTest::settle(session->refresh()));
    // A rebuild would come through the event loop, so the events are processed before the label is
    // said to have survived.
    QCoreApplication::processEvents();
    EXPECT_TRUE(title) << "the page was built again for a profile that did not change";

    fake.setProfileValue(kEmail, QStringLiteral("displayName"), QStringLiteral("Ann Lee"));
    ASSERT_TRUE(AccountTest::settle(session->refresh()));
    QCoreApplication::processEvents();
    // A changed name must bring a new page: the old label is gone and the next lookup finds its
    // successor.
    EXPECT_FALSE(title);
    EXPECT_EQ(figure("account.title"), QStringLiteral("Ann Lee"));
}

TEST_F(AccountPageTest, SignOutAsksFirst)
{
    signIn();
    makeAccountView();
    QTest::mouseClick(part<QPushButton>("account.signout"), Qt::LeftButton);
    AlertOverlay* alert = accountView->signOutAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->titleText(), L(QStringLiteral("account.signout.confirm.title")));
    // The alert is a child of the whole window and not of the page, so searching the page's
    // children would not find it; signOutAlert() gives access to it.
    EXPECT_EQ(alert->parentWidget(), accountView->window());
    alert->cancelButton()->click();
    EXPECT_TRUE(session->isSignedIn());
    // The alert goes away on a later turn of the event loop, not within the click.
    QTest::qWait(0);
    EXPECT_EQ(accountView->signOutAlert(), nullptr);

    // Opens the same question without the button; the user is signed out only by the confirm click
    // that follows.
    accountView->confirmSignOut();
    ASSERT_NE(accountView->signOutAlert(), nullptr);
    accountView->signOutAlert()->findChild<QPushButton*>(QStringLiteral("account.signout.confirm"))->click();
    EXPECT_FALSE(session->isSignedIn());
    // The session ends at once, but the page is emptied only on the next turn of the event loop.
    QTest::qWait(0);
    EXPECT_EQ(part("account.title"), nullptr);
}

} // namespace
