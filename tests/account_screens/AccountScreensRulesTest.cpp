/*
 * Checks the rules behind the account screens by direct calls, with no session, service or event
 * loop. Address, password and birth-mask rules are tables of inputs and expected results, with
 * neighbouring rows set on either side of a limit. The calendar is tested as an object with a
 * range, a selection and an anchor that marks the shown month: setYear, setMonth and step move the
 * anchor, pick changes the selection. Dates are fixed, so the results do not depend on the day of
 * the run. The interface language is state shared by the whole process, and the test that changes
 * it sets English again at its end.
 */
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/account_screens/BirthdayCalendar.h"
#include "Murlowe/account_screens/PasswordChecker.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the global
// namespace with QDate and not in the unnamed one below. An invalid date prints as empty text.
inline void PrintTo(const QDate& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}

namespace {

// ---- e-mail format -------------------------------------------------------------------------------

struct EmailCase {
    const char* email;
    bool valid;
};

class EmailFormat : public testing::TestWithParam<EmailCase> {};

TEST_P(EmailFormat, MatchesTheAddressRule)
{
    EXPECT_EQ(AuthView::isEmailFormatValid(QString::fromUtf8(GetParam().email)), GetParam().valid)
        << GetParam().email;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EmailFormat,
    testing::Values(EmailCase{"", true}, EmailCase{"ann@example.com", true}, EmailCase{"@example.com", false},
                    EmailCase{"ann@ex@ample.com", false}, EmailCase{"an n@example.com", false},
                    EmailCase{"ann@exa\tmple.com", false}, EmailCase{" ann@example.com", false},
                    EmailCase{"ann@example.com ", false}, EmailCase{"ann@examplecom", false},
                    EmailCase{"ann@example.c", false}, EmailCase{"ann@.cd", false},
                    EmailCase{"ann@mail.example.co.uk", true}, EmailCase{"ann@example..com", true},
                    EmailCase{"аня@пример.рф", true}, EmailCase{"ann.b+tag@example.com", true}));

// Login accepts "ann" with "x", since an address or password that breaks today's sign-up rules is
// left for the service to judge.
TEST(SignInForm, PrimaryButtonFollowsTheTab)
{
    // Sign-in sends any non-empty pair; sign-up needs a well-formed address and the minimum password.
    EXPECT_FALSE(AuthView::isPrimaryEnabled(AuthMode::Login, QString(), QStringLiteral("x")));
    EXPECT_FALSE(AuthView::isPrimaryEnabled(AuthMode::Login, QStringLiteral("ann"), QString()));
    EXPECT_TRUE(AuthView::isPrimaryEnabled(AuthMode::Login, QStringLiteral("ann"), QStringLiteral("x")));
    // The address alone is at fault here: Passw0rdX has nine characters, a digit and capitals.
    EXPECT_FALSE(
        AuthView::isPrimaryEnabled(AuthMode::Register, QStringLiteral("ann"), QStringLiteral("Passw0rdX")));
    EXPECT_FALSE(AuthView::isPrimaryEnabled(AuthMode::Register, QStringLiteral("a@b.cd"),
                                            QStringLiteral("password1")));
    // Weak by the meter, but it meets the minimum.
    EXPECT_TRUE(
        AuthView::isPrimaryEnabled(AuthMode::Register, QStringLiteral("a@b.cd"), QStringLiteral("Abcdefg1")));
}

// The name is cut at the @ and nowhere else, so the dot and the "+news" tag stay in it.
TEST(SignInForm, DisplayNameIsTheWholeLocalPart)
{
    EXPECT_EQ(AuthView::derivedDisplayName(QStringLiteral("ann.b+news@example.com")),
              QStringLiteral("ann.b+news"));
}

// With both flags set the form wins over the confirmation. A launch straight to the confirmation
// has no typed address, so the demo address stands in as its recipient.
TEST(SignInForm, LaunchFlagsChooseTheResetStage)
{
    using Stage = AuthView::PasswordResetStage;
    EXPECT_EQ(AuthView::initialResetStage({}), Stage::none());
    EXPECT_EQ(AuthView::initialResetStage({.resetSent = true}), Stage::sent(AuthView::kDemoResetAddress));
    EXPECT_EQ(AuthView::initialResetStage({.resetForm = true, .resetSent = true}), Stage::form());
    EXPECT_TRUE(AuthView::isEmailFormatValid(AuthView::kDemoResetAddress));
}

// ---- password rules and strength -----------------------------------------------------------------

struct RuleCase {
    // The three rules have a column each, so a row shows which one fails. The minimum has no
    // column because it is computed from the three.
    const char* password;
    bool minLength;
    bool digit;
    bool uppercase;
};

class PasswordRules : public testing::TestWithParam<RuleCase> {};

TEST_P(PasswordRules, EachRuleAndTheMinimum)
{
    const QString password = QString::fromUtf8(GetParam().password);
    EXPECT_EQ(PasswordChecker::hasMinLength(password), GetParam().minLength) << GetParam().password;
    EXPECT_EQ(PasswordChecker::hasDigit(password), GetParam().digit) << GetParam().password;
    EXPECT_EQ(PasswordChecker::hasUppercase(password), GetParam().uppercase) << GetParam().password;
    // The minimum must be exactly the three rules together; a fourth condition in the checker
    // would fail on rows such as Abcdefg1.
    EXPECT_EQ(PasswordChecker::meetsMinimum(password),
              GetParam().minLength && GetParam().digit && GetParam().uppercase);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordRules,
    testing::Values(RuleCase{"", false, false, false}, RuleCase{"Abcdef1", false, true, true},
                    RuleCase{"Abcdefg1", true, true, true}, RuleCase{"abcdefgh", true, false, false},
                    // Seven characters, one of them a letter with a combining accent: still seven.
                    RuleCase{"Abcde\u0301f1", false, true, true},
                    RuleCase{"Пароличек\u0663", true, true, true}, RuleCase{"passwordЖ", true, false, true},
                    RuleCase{"x\u00BD", false, true, false}, RuleCase{"x\u2167", false, true, true},
                    RuleCase{"\u2460\uFF17", false, true, false}, RuleCase{"\u01C5", false, false, false},
                    RuleCase{"\u03A9", false, false, true}));

// The reason is printed with a failing row, which otherwise would show only two grades.
struct StrengthCase {
    const char* password;
    PasswordStrength strength;
    const char* why;
};

// The figures in the rows are length × log2 of the character pool: 8 lower-case letters give 8 ×
// 4.70 = 37.6 bits, and 8 characters of all four classes give 8 × 6.55 = 52.4. The rows put the
// step to Medium between 33.2 and 36.5 bits and the step to Strong between 56.4 and 59.0.
class PasswordStrengthGrades : public testing::TestWithParam<StrengthCase> {};

TEST_P(PasswordStrengthGrades, GradeAtTheBoundary)
{
    EXPECT_EQ(PasswordChecker::strength(QString::fromUtf8(GetParam().password)), GetParam().strength)
        << GetParam().password << ": " << GetParam().why;
}

// Some rows are graded below their bits. Qz7!mXw has about 45.9 bits but is Weak for having only
// seven characters. qzmxAaaA and qzmxwAaa both have 8 × 5.70 = 45.6 bits, and only the first, with
// four equal letters, drops to Weak. Aaaaqzmxbcde would be Strong at 68.4 bits, but its repeat and
// its run together leave 68.4 × 0.4125 = 28.2.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordStrengthGrades,
    testing::Values(
        StrengthCase{"", PasswordStrength::None, "empty"},
        StrengthCase{"Qz7!mXw", PasswordStrength::Weak, "seven characters of all four classes"},
        StrengthCase{"qzmxwnvb", PasswordStrength::Medium, "8 lower-case letters: 37.6 bits"},
        StrengthCase{"qzmxwnvbtkrh", PasswordStrength::Medium, "12 letters: 56.4 bits"},
        StrengthCase{"qzmxwnvbtkrhj", PasswordStrength::Strong, "13 letters: 61.1 bits"},
        StrengthCase{"93718264", PasswordStrength::Weak, "8 digits: 26.6 bits"},
        StrengthCase{"9371826495", PasswordStrength::Weak, "10 digits: 33.2 bits"},
        StrengthCase{"93718264957", PasswordStrength::Medium, "11 digits: 36.5 bits"},
        StrengthCase{"Qz7!mXw#", PasswordStrength::Medium, "all classes, 8 characters: 52.4 bits"},
        StrengthCase{"Qz7!mXw#k", PasswordStrength::Strong, "all classes, 9 characters: 59.0 bits"},
        StrengthCase{"MyPASSWORDzz9", PasswordStrength::Weak, "blocked fragment in capitals"},
        StrengthCase{"xk1234qpzmTT", PasswordStrength::Weak, "contains 1234"},
        StrengthCase{"qzmURLOWEk9x", PasswordStrength::Weak, "contains the product's name"},
        StrengthCase{"1987qzmxwn", PasswordStrength::Medium, "a year and six other characters"},
        StrengthCase{"1987qz1987", PasswordStrength::Weak, "the same year twice leaves two"},
        StrengthCase{"qz719870", PasswordStrength::Weak, "a year inside a longer number"},
        StrengthCase{"qzmxAaaA", PasswordStrength::Weak, "four equal letters differing in case"},
        StrengthCase{"qzmxwAaa", PasswordStrength::Medium, "three equal letters are no run"},
        StrengthCase{"qzmxDcBa", PasswordStrength::Weak, "a falling run of four in mixed case"},
        StrengthCase{"qzmxwCba", PasswordStrength::Medium, "three falling letters are no run"},
        StrengthCase{"qzmxabcb", PasswordStrength::Medium, "a run that turns starts again"},
        StrengthCase{"Aaaaqzmxbcde", PasswordStrength::Weak, "both factors: 68.4 bits × 0.4125"},
        StrengthCase{"Пароличе\u0663", PasswordStrength::Medium, "non-ASCII only: pool 32, 9 × 5 bits"}));

// ---- birth-date mask -----------------------------------------------------------------------------

struct MaskCase {
    // The text is the whole field after an edit, and deleting tells whether that edit removed
    // something; the same text can need a different result in each case.
    const char* text;
    bool deleting;
    const char* masked;
};

class BirthMask : public testing::TestWithParam<MaskCase> {};

// Only digits survive, at most eight, and dots are put in again after the second and the fourth.
// "12.05.19903" becomes 120519903, is cut to 12051990 and comes out as 12.05.1990.
TEST_P(BirthMask, KeepsDigitsAndAddsDots)
{
    EXPECT_EQ(ProfileEditSheet::maskBirth(QString::fromUtf8(GetParam().text), GetParam().deleting),
              QString::fromUtf8(GetParam().masked));
}

// While deleting, no dot is added at the end: "12" stays "12", or removing the dot would bring it
// back at once. Dots between digits are still restored. The mask does not reorder a pasted ISO
// date, so 1990-05-12 turns into 19.90.0512.
INSTANTIATE_TEST_SUITE_P(
    Texts, BirthMask,
    testing::Values(MaskCase{"", false, ""}, MaskCase{"1", false, "1"}, MaskCase{"12", false, "12."},
                    MaskCase{"12", true, "12"}, MaskCase{"12.05", false, "12.05."},
                    MaskCase{"12.05", true, "12.05"}, MaskCase{"12.05.19903", false, "12.05.1990"},
                    MaskCase{"1205.1990", true, "12.05.1990"}, MaskCase{"1990-05-12", false, "19.90.0512"},
                    MaskCase{"12.05.1990", false, "12.05.1990"}, MaskCase{"a 1-b2", false, "12."},
                    MaskCase{"\u0661\u0662", false, "\u0661\u0662."},
                    MaskCase{"1\u00BD", false, "1\u00BD."}));

// The text must have two, two and four digits, so unpadded or half-typed dates give no value, and
// neither does 29 February in 2001, which was not a leap year.
TEST(BirthText, ParsesOnlyWholeRealDates)
{
    EXPECT_EQ(ProfileEditSheet::parseBirthText(QStringLiteral("12.05.1990")), QDate(1990, 5, 12));
    EXPECT_EQ(ProfileEditSheet::parseBirthText(QStringLiteral("29.02.2000")), QDate(2000, 2, 29));
    EXPECT_FALSE(ProfileEditSheet::parseBirthText(QStringLiteral("29.02.2001")));
    EXPECT_FALSE(ProfileEditSheet::parseBirthText(QStringLiteral("12.05.")));
    EXPECT_FALSE(ProfileEditSheet::parseBirthText(QStringLiteral("12.05.199")));
    EXPECT_FALSE(ProfileEditSheet::parseBirthText(QStringLiteral("1.5.1990")));
    // The mask lets these Arabic-Indic digits through, but the parser does not read them as a
    // date.
    EXPECT_FALSE(ProfileEditSheet::parseBirthText(QStringLiteral("\u0661\u0662.05.1990")));
}

// A missing value and one of white space alone count the same; spaces around real text do no harm.
TEST(ProfileFields, FilledMeansPresentAndNotBlank)
{
    EXPECT_FALSE(ProfileEditSheet::filled(std::nullopt));
    EXPECT_FALSE(ProfileEditSheet::filled(QStringLiteral(" \n\t")));
    EXPECT_TRUE(ProfileEditSheet::filled(QStringLiteral(" x ")));
}

// ---- birthday calendar ---------------------------------------------------------------------------

const QDate kToday(2026, 12, 16);

// The grid has 6 × 7 = 42 cells and begins on the Monday on or before the 1st, whatever the length
// of the month.
TEST(BirthdayCalendar, GridIsSixMondayFirstWeeks)
{
    // The arguments are the selection and the first and last allowed day. February 2021 fills
    // exactly four weeks, cells 0 to 27, and the remaining 14 cells run to 14 March.
    BirthdayCalendar february(QDate(2021, 2, 10), QDate(1900, 1, 1), kToday);
    QList<QDate> days = february.gridDays();
    ASSERT_EQ(days.size(), 42);
    EXPECT_EQ(days.first(), QDate(2021, 2, 1)); // the 1st is a Monday
    EXPECT_EQ(days[27], QDate(2021, 2, 28));
    EXPECT_EQ(days.last(), QDate(2021, 3, 14));

    BirthdayCalendar august(QDate(2021, 8, 20), QDate(1900, 1, 1), kToday);
    EXPECT_EQ(august.gridDays().first(), QDate(2021, 7, 26)); // the 1st is a Sunday: six days before

    BirthdayCalendar any(QDate(1999, 1, 1), QDate(1900, 1, 1), kToday);
    for (int month = 1; month <= 12; ++month) {
        any.setMonth(month);
        days = any.gridDays();
        ASSERT_EQ(days.size(), 42) << month;
        EXPECT_EQ(days.first().dayOfWeek(), Qt::Monday) << month;
        EXPECT_TRUE(days.contains(QDate(1999, month, 1)));
    }
}

TEST(BirthdayCalendar, NamesFollowTheInterfaceLanguage)
{
    struct Names {
        AppLanguage language;
        const char* january;
        const char* may;
        const char* monday;
        const char* sunday;
    };
    // Weekdays start with Monday in both languages, to match the columns of gridDays().
    for (const Names& names : {Names{AppLanguage::Ru, "Январь", "Май", "Пн", "Вс"},
                               Names{AppLanguage::En, "January", "May", "Mon", "Sun"}}) {
        LocalizationCenter::shared().setLanguage(names.language);
        SCOPED_TRACE(names.january);
        EXPECT_EQ(BirthdayCalendar::monthName(1), QString::fromUtf8(names.january));
        EXPECT_EQ(BirthdayCalendar::monthName(5), QString::fromUtf8(names.may));
        // Month numbers run from 1 to 12; one outside gives empty text and not a neighbouring
        // name.
        EXPECT_EQ(BirthdayCalendar::monthName(0), QString());
        EXPECT_EQ(BirthdayCalendar::monthName(13), QString());
        EXPECT_EQ(BirthdayCalendar::weekdays().first(), QString::fromUtf8(names.monday));
        EXPECT_EQ(BirthdayCalendar::weekdays().last(), QString::fromUtf8(names.sunday));
    }
    // The language outlives this test, so later ones would otherwise depend on which row ran last.
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
}

TEST(BirthdayCalendar, MovesStayInsideTheRange)
{
    BirthdayCalendar calendar(QDate(1990, 5, 12), QDate(1900, 1, 1), kToday);
    calendar.setYear(1900);
    // Setting the year moves the anchor to the 1st of the month: 12 May 1990 becomes 1 May 1900.
    EXPECT_EQ(calendar.anchor(), QDate(1900, 5, 1));
    calendar.setMonth(1);
    calendar.step(-1);
    EXPECT_EQ(calendar.anchor(), QDate(1900, 1, 1)); // previous at the lower end stays

    calendar.setYear(kToday.year());
    calendar.setMonth(12);
    calendar.step(1);
    // The step from 1 December 2026 would reach January 2027, past the upper bound, so the anchor
    // lands on the bound itself, 16 December.
    EXPECT_EQ(calendar.anchor(), kToday);
    calendar.step(1);
    EXPECT_EQ(calendar.anchor(), kToday); // next at the upper end stays on the upper bound

    BirthdayCalendar late(QDate(2026, 3, 5), QDate(1900, 1, 1), QDate(2026, 6, 15));
    late.setMonth(9); // later than the current month of the current year
    // 1 September is past the upper bound, so the anchor goes back to 15 June and the month asked
    // for is not shown.
    EXPECT_EQ(late.anchor(), QDate(2026, 6, 15));

    // A step keeps the day where the next month has it and otherwise takes that month's last day,
    // so 31 January moves to 28 February and does not skip into March.
    BirthdayCalendar endOfMonth(QDate(2021, 1, 31), QDate(1900, 1, 1), kToday);
    endOfMonth.step(1);
    EXPECT_EQ(endOfMonth.anchor(), QDate(2021, 2, 28));
}

// The constructor does not pull the selection into the range, so an old stored date is still shown
// in its own month. The years run from the newest to the oldest and leave 1899 out.
TEST(BirthdayCalendar, SelectionOutsideTheRangeShowsItsMonthDimmed)
{
    BirthdayCalendar calendar(QDate(1899, 5, 10), QDate(1900, 1, 1), kToday);
    EXPECT_EQ(calendar.anchor(), QDate(1899, 5, 10));
    EXPECT_FALSE(calendar.years().contains(1899));
    EXPECT_EQ(calendar.years().first(), kToday.year());
    EXPECT_EQ(calendar.years().last(), 1900);
    // The cells run from 1 May to 11 June 1899, all before the lower bound.
    for (QDate day : calendar.gridDays())
        EXPECT_FALSE(calendar.isDayEnabled(day)) << day.toString(Qt::ISODate).toStdString();
    QSignalSpy picked(&calendar, &BirthdayCalendar::picked);
    calendar.pick(QDate(1899, 5, 10));
    EXPECT_EQ(picked.count(), 0);
    // The first move brings the calendar into the range: 1 March 1899 is too early and becomes 1
    // January 1900.
    calendar.setMonth(3);
    EXPECT_EQ(calendar.anchor(), QDate(1900, 1, 1));
}

TEST(BirthdayCalendar, NeighbourDaysInsideTheRangeCanBePicked)
{
    BirthdayCalendar calendar(QDate(2021, 8, 20), QDate(1900, 1, 1), kToday);
    QSignalSpy picked(&calendar, &BirthdayCalendar::picked);
    // 27 July is in the August grid, which starts on 26 July, so it can be chosen as a neighbour
    // day.
    calendar.pick(QDate(2021, 7, 27));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toDate(), QDate(2021, 7, 27));
    EXPECT_EQ(calendar.selection(), QDate(2021, 7, 27));
    EXPECT_EQ(calendar.anchor(), QDate(2021, 8, 20)); // a pick does not move the month
    // A day past the upper bound is refused without a signal, so the count stays at one; the bound
    // itself is still allowed.
    calendar.pick(kToday.addDays(1));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_TRUE(calendar.isDayEnabled(kToday));
}

// With both bounds on one day, exactly one cell of the 42 is enabled, which shows that the two
// ends are inclusive.
TEST(BirthdayCalendar, SingleDayRange)
{
    const QDate only(2000, 6, 15);
    BirthdayCalendar calendar(only, only, only);
    EXPECT_EQ(calendar.years(), QList<int>{2000});
    int enabled = 0;
    for (QDate day : calendar.gridDays())
        enabled += calendar.isDayEnabled(day) ? 1 : 0;
    EXPECT_EQ(enabled, 1);
}

} // namespace
