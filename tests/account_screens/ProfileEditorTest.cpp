/*
 * Drives the profile edit sheet with key and mouse events or direct calls, then checks its fields,
 * the PATCH requests that reach the fake and the session afterwards. A test signs in, takes the
 * sheet from openSheet() and works through that reference, which is good only while the sheet is
 * open: a successful save makes profileEditor() null. Requests and answers arrive through the
 * event loop, so a test that expects one waits for it.
 */
#include "AccountScreensFixture.h"
#include "Murlowe/account_screens/BirthdayCalendar.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"

#include <QAccessible>
#include <QFrame>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace AccountTest;

namespace {

class ProfileEditorTest : public AccountScreensFixture {
protected:
    // Builds the account page only if the test has not made one already, then opens the editor on
    // it. The page keeps the sheet, so resetting accountView ends the use of the returned
    // reference.
    ProfileEditSheet& openSheet()
    {
        if (!accountView)
            makeAccountView();
        accountView->openProfileEditor();
        return *accountView->profileEditor();
    }
    // "\b" is a backspace; anything else is typed.
    static void press(QLineEdit* field, const QString& keys)
    {
        // Keys go in one at a time because the field rewrites its text between them; setting the
        // whole string at once would skip the steps under test.
        for (QChar key : keys) {
            if (key == QLatin1Char('\b'))
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                type(field, QString(key));
        }
    }
    QList<RecordedRequest> patches() const { return fake.requests("PATCH", "/api/v1/users/me/profile"); }
};

// One step of a typing script: keys may hold several characters, and shows is the whole field text
// once the last of them is in.
struct Keystrokes {
    const char* keys;
    const char* shows;
};

class BirthFieldTyping : public ProfileEditorTest,
                         public testing::WithParamInterface<std::vector<Keystrokes>> {};

TEST_P(BirthFieldTyping, MaskFollowsEachKey)
{
    signIn();
    QLineEdit* field = openSheet().birthField();
    field->setFocus();
    // The steps share one field and are not reset, so each expected text builds on the steps
    // before it.
    for (const Keystrokes& step : GetParam()) {
        press(field, QString::fromUtf8(step.keys));
        EXPECT_EQ(field->text(), QString::fromUtf8(step.shows)) << "after " << step.keys;
    }
}

// The dot comes with the second digit of the day and of the month: "1" then "2" shows "12.". A
// ninth digit is dropped. Backspace at the end takes the dot alone first, "12." to "12", and does
// not bring it back. Letters, spaces, dashes and slashes are ignored, so "1a -/2" also gives
// "12.", while a non-Latin digit such as U+0663 passes the mask.
INSTANTIATE_TEST_SUITE_P(Scripts, BirthFieldTyping,
                         testing::Values(std::vector<Keystrokes>{{"1", "1"},
                                                                 {"2", "12."},
                                                                 {"0", "12.0"},
                                                                 {"5", "12.05."},
                                                                 {"1990", "12.05.1990"},
                                                                 {"3", "12.05.1990"}},
                                         std::vector<Keystrokes>{{"12", "12."}, {"\b", "12"}, {"\b", "1"}},
                                         std::vector<Keystrokes>{{"120", "12.0"}, {"\b", "12."}},
                                         std::vector<Keystrokes>{{"1a -/2", "12."},
                                                                 {"\u0663", "12.\u0663"}}));

TEST_F(ProfileEditorTest, LoadsTheProfileAndDeletingADotRestoresIt)
{
    fake.setProfileValue(kEmail, QStringLiteral("firstName"), QStringLiteral("Ann"));
    fake.setProfileValue(kEmail, QStringLiteral("birthDate"), QStringLiteral("1990-05-12"));
    signIn();
    ProfileEditSheet& sheet = openSheet();
    EXPECT_EQ(sheet.firstNameField()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(sheet.lastNameField()->text(), QString());
    QLineEdit* birth = sheet.birthField();
    EXPECT_EQ(birth->text(), QStringLiteral("12.05.1990"));
    birth->setFocus();
    // Position 3 is just behind the first dot of "12.05.1990". Backspace there removes only the
    // dot, all eight digits remain, and the mask puts the dot back.
    birth->setCursorPosition(3);
    QTest::keyClick(birth, Qt::Key_Backspace);
    EXPECT_EQ(birth->text(), QStringLiteral("12.05.1990"));
}

struct PatchCase {
    const char* firstName;
    const char* lastName;
    const char* birth;
    const char* sent; // the JSON body, or nothing when the date error stops the save
};

class ProfilePatchSent : public ProfileEditorTest, public testing::WithParamInterface<PatchCase> {};

TEST_P(ProfilePatchSent, OnlyWhatIsFilledIn)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    QTest::keyClicks(sheet.firstNameField(), QString::fromUtf8(GetParam().firstName));
    QTest::keyClicks(sheet.lastNameField(), QString::fromUtf8(GetParam().lastName));
    type(sheet.birthField(), QString::fromUtf8(GetParam().birth));
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    if (!GetParam().sent) {
        EXPECT_EQ(sheet.errorText(), L(QStringLiteral("account.profile.error.date")));
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_FALSE(sheet.isSaving());
        // Requests arrive some time after the click, so an empty list read at once would prove
        // nothing; it is read only after this wait has succeeded.
        ASSERT_TRUE(sentinelArrived());
        EXPECT_TRUE(patches().isEmpty());
        return;
    }
    // Stops the test if no request comes, since first() must not be called on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !patches().isEmpty(); }, kWaitMs));
    // Comparing parsed objects ignores key order and spacing but still fails on an extra key,
    // which is how a blank field sent by mistake would show up.
    EXPECT_EQ(patches().first().json(), QJsonDocument::fromJson(GetParam().sent).object());
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountView->profileEditor() == nullptr; }, kWaitMs));
}

// Names are trimmed, so "  Ann  " is sent as "Ann" and a name of spaces is left out like an empty
// one. The birth digits are day, month, year: 12051990 is sent as 1990-05-12. Both ends of the
// range are covered: 01.01.1900 and 16.12.2026 go out, 17.12.2026 does not. The other refusals are
// an incomplete date, 31 February, the year 1850, and 12051990 in Arabic-Indic digits, which the
// mask lets through but the save does not.
INSTANTIATE_TEST_SUITE_P(
    Fields, ProfilePatchSent,
    testing::Values(PatchCase{"  Ann  ", "   ", "", R"({"firstName":"Ann"})"},
                    PatchCase{"Ann", "Lee", "12051990",
                              R"({"firstName":"Ann","lastName":"Lee","birthDate":"1990-05-12"})"},
                    PatchCase{"", "", "01011900", R"({"birthDate":"1900-01-01"})"},
                    PatchCase{"", "", "16122026", R"({"birthDate":"2026-12-16"})"},
                    PatchCase{"Ann", "", "1205", nullptr}, PatchCase{"Ann", "", "31021990", nullptr},
                    PatchCase{"Ann", "", "01011850", nullptr}, PatchCase{"Ann", "", "17122026", nullptr},
                    PatchCase{"Ann", "", "\u0661\u0662\u0660\u0665\u0661\u0669\u0669\u0660", nullptr}));

TEST_F(ProfileEditorTest, FieldsAreReadOnlyWhileSavingAndTheAnswerUpdatesThePage)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    QTest::keyClicks(sheet.firstNameField(), QStringLiteral("Ann"));
    QTest::keyClicks(sheet.lastNameField(), QStringLiteral("Lee"));
    // The hold has to be in place before Return is pressed; otherwise the answer could close the
    // sheet before its saving state is checked.
    fake.hold("PATCH", "/api/v1/users/me/profile");
    QTest::keyClick(sheet.lastNameField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    EXPECT_TRUE(sheet.isSaving());
    EXPECT_TRUE(sheet.firstNameField()->isReadOnly());
    EXPECT_TRUE(sheet.birthField()->isReadOnly());
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    // Escape must not close the sheet while the request is open, just as the cancel button is
    // disabled.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    fake.release("PATCH", "/api/v1/users/me/profile");
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountView->profileEditor() == nullptr; }, kWaitMs));
    EXPECT_EQ(patches().first().json(),
              QJsonDocument::fromJson(R"({"firstName":"Ann","lastName":"Lee"})").object());
    EXPECT_EQ(session->user()->headerTitle(), QStringLiteral("Ann Lee"));
    // One turn of the event loop lets the page take over the new name before its title label is
    // read; the session already has it.
    QTest::qWait(0);
    EXPECT_EQ(accountView->findChild<QLabel*>(QStringLiteral("account.title"))->text(),
              QStringLiteral("Ann Lee"));
}

TEST_F(ProfileEditorTest, AFailedSaveKeepsTheFieldsAndTheNextSaveClearsTheError)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    QTest::keyClicks(sheet.firstNameField(), QStringLiteral("Ann"));
    fake.respond("PATCH", "/api/v1/users/me/profile", 500);
    sheet.save();
    // This wait relies on save() setting the saving flag before it returns. If the flag were set
    // later, the condition would hold at once and the error would be read too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isSaving(); }, kWaitMs));
    EXPECT_EQ(sheet.errorText(), L(QStringLiteral("account.profile.error.network")));
    EXPECT_EQ(sheet.firstNameField()->text(), QStringLiteral("Ann"));
    EXPECT_FALSE(sheet.firstNameField()->isReadOnly());
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());

    // With the second answer held back, the empty error text below can only come from the start of
    // the save, not from its success.
    fake.hold("PATCH", "/api/v1/users/me/profile");
    sheet.save();
    EXPECT_EQ(sheet.errorText(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.heldCount() == 1; }, kWaitMs));
    // The page goes away before the answer: nothing is touched, the session still takes it.
    accountView.reset();
    fake.release("PATCH", "/api/v1/users/me/profile");
    // Only the session is read from here on, because the sheet belonged to the page that was just
    // destroyed.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return session->user()->firstName == QStringLiteral("Ann"); }, kWaitMs));
}

TEST_F(ProfileEditorTest, SavingWhileSignedOutFailsVisibly)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    QTest::keyClicks(sheet.firstNameField(), QStringLiteral("Ann"));
    // Signing out after the sheet is open and filled in means that save() itself has to notice the
    // missing session. The error is read without a wait, so the refusal must be immediate.
    session->signOut();
    sheet.save();
    EXPECT_EQ(sheet.errorText(), L(QStringLiteral("account.profile.error.signed_out")));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(patches().isEmpty());
}

// A screen reader names each field by its label, in the interface language; the birth date's format
// is its description, not its name.
TEST_F(ProfileEditorTest, EachFieldIsSpokenByItsLabel)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    // The sheet follows a change of language while it is open.
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        // The language changes before L() is called, so the expected texts are looked up anew in
        // each round while the sheet stays the same.
        useLanguage(language);
        const struct {
            QLineEdit* field;
            const char* label;
        } fields[] = {{sheet.firstNameField(), "account.profile.firstName"},
                      {sheet.lastNameField(), "account.profile.lastName"},
                      {sheet.birthField(), "account.profile.birthDate"}};
        for (const auto& f : fields) {
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(f.field);
            ASSERT_NE(spoken, nullptr);
            EXPECT_EQ(spoken->text(QAccessible::Name), L(f.label)) << f.label;
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.birthField())->text(QAccessible::Description),
                  L("account.profile.birthDate.placeholder"));
    }
}

TEST_F(ProfileEditorTest, CalendarOpensOnTheTypedDateAndPickingWritesIt)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    sheet.openCalendar();
    ASSERT_NE(sheet.calendar(), nullptr);
    // Nothing typed: no day chosen, and a birthday is looked for decades back, not this month.
    EXPECT_EQ(sheet.calendar()->anchor(), kToday.addYears(-30));
    EXPECT_FALSE(sheet.calendar()->selection().isValid());
    EXPECT_EQ(sheet.calendar()->rangeStart(), QDate(1900, 1, 1));
    EXPECT_EQ(sheet.calendar()->rangeEnd(), kToday);
    // The popover is closed before the date is typed, so that the next opening has to read the
    // field again.
    sheet.calendarPopover()->close();

    QTest::keyClicks(sheet.birthField(), QStringLiteral("12051990"));
    QTest::mouseClick(sheet.calendarButton(), Qt::LeftButton);
    ASSERT_NE(sheet.calendar(), nullptr);
    EXPECT_EQ(sheet.calendar()->anchor(), QDate(1990, 5, 12));
    EXPECT_EQ(sheet.calendar()->selection(), QDate(1990, 5, 12));
    // Picking replaces the typed date in the field's own format rather than adding to it:
    // 12.05.1990 becomes 03.03.2001.
    sheet.calendar()->pick(QDate(2001, 3, 3));
    EXPECT_EQ(sheet.birthField()->text(), QStringLiteral("03.03.2001"));
    // The popover pointer is expected to be null only after a turn of the event loop, not straight
    // after pick().
    QTest::qWait(0);
    EXPECT_EQ(sheet.calendarPopover(), nullptr);
}

TEST_F(ProfileEditorTest, TheCalendarLeavesSaveAndCancelInSight)
{
    signIn();
    ProfileEditSheet& sheet = openSheet();
    // The sheet must really be on the screen first, because the check compares screen positions.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.calendarButton(), Qt::LeftButton);
    ASSERT_NE(sheet.calendarPopover(), nullptr);
    const QRect calendar = sheet.calendarPopover()->frameGeometry();
    for (QPushButton* button : {sheet.saveButton(), sheet.cancelButton()}) {
        // A button's own geometry is relative to its parent, so its corner is mapped to the screen
        // to match the popover's frame.
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(calendar.intersects(place)) << button->text().toStdString();
    }
    sheet.calendarPopover()->close();
}

} // namespace
