/*
 * Walks the sign-in, account and profile screens through their states and writes a PNG of each,
 * once per language. A test brings a widget into a state, calls settle() and then save(), so the
 * order of the steps decides what each picture shows. States follow one another on the same widget
 * until it is reset, and what one step leaves behind is still there in the next. Little is
 * asserted beyond the files being written.
 */
#include "AccountScreensFixture.h"
#include "Murlowe/account_screens/AuthProvidersBlock.h"
#include "Murlowe/account_screens/BirthdayCalendar.h"
#include "Murlowe/account_screens/PasswordField.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"
#include "Murlowe/ui/AlertOverlay.h"

#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

using namespace AccountTest;

namespace {

// Pictures of every screen state in both languages, for a person to look at. Written only when
// MURLOWE_SHOTS_DIR names a folder.
class ScreenshotsTest : public AccountScreensFixture, public testing::WithParamInterface<AppLanguage> {
protected:
    // The folder is checked before the base SetUp, so a skipped run does not build the fixture. A
    // variable that is set but empty skips too. The language is applied last, before the test body
    // makes its first widget.
    void SetUp() override
    {
        m_folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
        if (m_folder.isEmpty())
            GTEST_SKIP() << "set MURLOWE_SHOTS_DIR to write the screenshots";
        AccountScreensFixture::SetUp();
        useLanguage(GetParam());
    }
    void save(QWidget& widget, const QString& name) { save(widget.grab(), name); }
    // The language is added to the name so that the two runs do not overwrite each other. The
    // folder is not created here: if it is missing, the save fails and is reported, and the test
    // goes on to the next picture.
    void save(const QPixmap& picture, const QString& name)
    {
        QCoreApplication::processEvents();
        const QString path = QDir(m_folder).filePath(name + QLatin1Char('-') + rawValue(GetParam()) + ".png");
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
    }
    // The sheet with its popover, as they stand on the screen.
    QPixmap together(QWidget& window, QWidget& popup)
    {
        // Both rectangles are in screen coordinates, and subtracting the corner of the joined area
        // turns them into picture coordinates. With a frameless window at (100,100) sized 400x300
        // and a popup at (120,380) sized 200x200, the area is (92,92) sized 416x496, the window is
        // drawn at (8,8) and the popup at (28,288).
        const QRect area = window.frameGeometry().united(popup.geometry()).adjusted(-8, -8, 8, 8);
        QPixmap picture(area.size());
        // A new pixmap has undefined contents, so the margin and any gap between the two widgets
        // must be filled.
        picture.fill(QColor(0x9aa3b8));
        QPainter painter(&picture);
        painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
        painter.drawPixmap(popup.geometry().topLeft() - area.topLeft(), popup.grab());
        return picture;
    }
    // Runs the event loop for a moment so that pending layout and repaint work is done before a
    // picture is taken.
    void settle() { QTest::qWait(150); }

    QString m_folder;
};

TEST_P(ScreenshotsTest, SignInScreens)
{
    AuthView& view = makeAuthView();
    settle();
    save(view, QStringLiteral("signin-login"));

    view.showEmailForm();
    AuthProvidersBlock& block = *view.providersBlock();
    // The address lacks a full domain, and focus then moves on to the password, so the picture
    // shows the email field after it has been left.
    block.emailField()->setFocus();
    QTest::keyClicks(block.emailField(), QStringLiteral("ann@example"));
    block.passwordField()->input()->setFocus();
    QTest::keyClicks(block.passwordField()->input(), QStringLiteral("secret"));
    settle();
    save(view, QStringLiteral("signin-login-form-error"));

    view.selectTab(AuthMode::Register);
    view.showEmailForm();
    view.setEmail(QStringLiteral("ann@example.test"));
    view.setPassword(QStringLiteral("winter2"));
    settle();
    save(view, QStringLiteral("signin-register-weak"));
    view.setPassword(QStringLiteral("Winter2Moose"));
    view.togglePasswordRevealed();
    settle();
    save(view, QStringLiteral("signin-register-strong"));

    view.selectTab(AuthMode::Login);
    view.openResetForm();
    settle();
    save(view, QStringLiteral("signin-reset-form"));

    // The old view is destroyed before the next one is made; the earlier reference must not be
    // used after this.
    authView.reset();
    AuthView& sent = makeAuthView({}, {.resetSent = true});
    settle();
    save(sent, QStringLiteral("signin-reset-sent"));

    authView.reset();
    // Both outside sign-in providers are off and the account is local only, which gives the screen
    // its no-service state.
    AccountServiceState local;
    local.googleSignInAvailable = false;
    local.yandexSignInAvailable = false;
    local.accountIsLocalOnly = true;
    AuthView& offline = makeAuthView(local);
    settle();
    save(offline, QStringLiteral("signin-no-service"));
}

TEST_P(ScreenshotsTest, AccountPageAndProfileEditor)
{
    fake.setProfileValue(kEmail, QStringLiteral("memberSince"), QStringLiteral("2024-05-03T12:00:00Z"));
    fake.setProfileValue(kEmail, QStringLiteral("firstName"), QStringLiteral("Anna"));
    // Markup and an entity in the name make it visible in the picture whether the page shows the
    // text literally.
    fake.setProfileValue(kEmail, QStringLiteral("lastName"), QStringLiteral("Lee <b>&amp;</b>"));
    signIn();
    history->record(QStringLiteral("two words"), 1);
    history->record(QStringLiteral("one more dictation here"), 2);
    AccountServiceState local;
    local.accountIsLocalOnly = true;
    AccountView& page = makeAccountView(local);
    settle();
    save(page, QStringLiteral("account-page"));
    page.confirmSignOut();
    settle();
    save(page, QStringLiteral("account-signout-question"));
    // The question is cancelled, not confirmed, because the profile editor opened next needs the
    // signed-in user.
    page.signOutAlert()->cancelButton()->click();
    settle();

    page.openProfileEditor();
    ProfileEditSheet& sheet = *page.profileEditor();
    // Seven digits leave the year one short, 12.05.199, so save() stops at the date error and the
    // sheet stays open for the pictures that follow.
    QTest::keyClicks(sheet.birthField(), QStringLiteral("1205199"));
    sheet.save();
    settle();
    save(sheet, QStringLiteral("profile-editor-date-error"));
    sheet.birthField()->clear();
    sheet.openCalendar();
    settle();
    save(together(sheet, *sheet.calendarPopover()), QStringLiteral("profile-editor-calendar-empty"));
    sheet.calendarPopover()->close();
    settle();

    QTest::keyClicks(sheet.birthField(), QStringLiteral("0"));
    sheet.openCalendar();
    settle();
    ASSERT_NE(sheet.calendarPopover(), nullptr);
    save(together(sheet, *sheet.calendarPopover()), QStringLiteral("profile-editor-calendar"));
}

// The language value becomes the test name suffix, so it has to be unique and made of characters
// that GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotsTest, testing::Values(AppLanguage::Ru, AppLanguage::En),
                         [](const testing::TestParamInfo<AppLanguage>& language) {
                             return rawValue(language.param).toStdString();
                         });

} // namespace
