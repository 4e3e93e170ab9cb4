/*
 * Pins the age labels that EntryCard::format and RecentEntryRow::format give for a date and a
 * passed-in "now", so the tests don't depend on the clock. Under a day both agree; beyond that the
 * card shows a date while the row counts calendar days in the local zone. Language and time zone
 * are state of the whole process, so the fixture resets the language around each test and
 * LocalZone puts TZ back when its scope ends.
 */
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/RecentEntryRow.h"
#include "ScreensWorld.h"

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Sets the process's local time zone for one test.
class LocalZone {
public:
    // Both members are read before the body overwrites TZ. The flag is needed because qgetenv
    // gives an empty array for an unset variable as well as for an empty one.
    explicit LocalZone(const char* zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has already read, so a changed TZ is announced with
        // tzset here and again on restoring.
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

class EntryAgeTest : public testing::Test {
protected:
    EntryAgeTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }
    ~EntryAgeTest() override { LocalizationCenter::shared().setLanguage(AppLanguage::En); }
};

TEST_F(EntryAgeTest, AgesWithinADayReadTheSameOnCardsAndRows)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30));
    // Pairs on both sides of each limit: 59.9 s is still "just now" and 60 s is a minute, and 119
    // s rounds down to 1 min. An age of -300 s is an entry five minutes in the future.
    const struct {
        double ageSeconds;
        const char* label;
    } cases[] = {{0, "just now"},      {59.9, "just now"}, {60, "1 min ago"},   {119, "1 min ago"},
                 {3599, "59 min ago"}, {3600, "1 h ago"},  {86399, "23 h ago"}, {-300, "just now"}};
    for (const auto& c : cases) {
        const QDateTime date = now.addMSecs(qint64(-c.ageSeconds * 1000));
        EXPECT_EQ(EntryCard::format(date, now), QString::fromUtf8(c.label)) << c.ageSeconds;
        EXPECT_EQ(RecentEntryRow::format(date, now), QString::fromUtf8(c.label)) << c.ageSeconds;
    }
}

TEST_F(EntryAgeTest, ADayOrMoreShowsTheDateOnCardsInTheInterfaceLanguage)
{
    const QDateTime date(QDate(2026, 3, 5), QTime(9, 7));
    // Exactly 86400 s is already a date; 86399 s in the test above is still "23 h ago".
    EXPECT_EQ(EntryCard::format(date, date.addSecs(86400)), QStringLiteral("5 Mar, 09:07"));
    LocalizationCenter::shared().setLanguage(AppLanguage::Ru);
    // Compares just the beginning, leaving open what the Russian format puts after the month's
    // letters.
    EXPECT_TRUE(EntryCard::format(date, date.addDays(40)).startsWith(QStringLiteral("5 мар")))
        << EntryCard::format(date, date.addDays(40)).toStdString();
}

TEST_F(EntryAgeTest, HomeRowsCountCalendarDaysAcrossMidnightAndNeverSayTodayForOlderEntries)
{
    const LocalZone zone("UTC");
    const QDateTime now(QDate(2026, 3, 10), QTime(0, 30));
    // 23:50 to 00:30 is 40 minutes, so the age wins although the calendar day has changed.
    EXPECT_EQ(RecentEntryRow::format(QDateTime(QDate(2026, 3, 9), QTime(23, 50)), now),
              QStringLiteral("40 min ago"));
    EXPECT_EQ(RecentEntryRow::format(QDateTime(QDate(2026, 3, 9), QTime(0, 10)), now),
              QStringLiteral("yesterday"));
    // Only 25.5 hours old, but two calendar days back, so not "yesterday".
    EXPECT_EQ(RecentEntryRow::format(QDateTime(QDate(2026, 3, 8), QTime(23, 0)), now),
              QStringLiteral("8 Mar, 23:00"));
    // Same day and month a year earlier: a comparison without the year would take it for today.
    EXPECT_EQ(RecentEntryRow::format(now.addYears(-1), now), QStringLiteral("10 Mar, 00:30"));
}

TEST_F(EntryAgeTest, CalendarDaysFollowTheLocalTimeZone)
{
    // The same two instants are one calendar day apart in UTC and two in Vladivostok (UTC+10).
    const QDateTime entry(QDate(2026, 3, 9), QTime(13, 0), QTimeZone::utc());
    // In Vladivostok these are 23:00 on 9 March and 00:30 on 11 March, 25.5 hours apart as in UTC.
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30), QTimeZone::utc());
    {
        const LocalZone zone("UTC");
        EXPECT_EQ(RecentEntryRow::format(entry, now), QStringLiteral("yesterday"));
    }
    {
        const LocalZone zone("Asia/Vladivostok");
        EXPECT_EQ(RecentEntryRow::format(entry, now), QStringLiteral("9 Mar, 23:00"));
    }
}

TEST_F(EntryAgeTest, ADamagedDateGetsAFixedLabel)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30));
    // A null date, two values far beyond what a date can hold, and a NaN.
    for (const QDateTime& date : {QDateTime(), dateFromReferenceSeconds(1e300),
                                  dateFromReferenceSeconds(-1e300), dateFromReferenceSeconds(std::nan(""))}) {
        EXPECT_EQ(EntryCard::format(date, now), QStringLiteral("date unknown"));
        EXPECT_EQ(RecentEntryRow::format(date, now), QStringLiteral("date unknown"));
    }
}

} // namespace
