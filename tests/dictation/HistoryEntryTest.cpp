/*
 * Pins down the JSON form of a history entry and the value rules around it. The helpers turn an
 * entry into compact bytes and back, so tests can compare exact text, round trips and rejected
 * input. Further tests cover character counting, equality and default values, and the last one
 * sends damaged numbers through both decoding and a real store to see that neither keeps them.
 */
#include "Murlowe/base/HistoryEntry.h"

#include "Murlowe/dictation/DictationStore.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Given in lower case on purpose: output is expected in upper case, and both spellings must parse
// to this same id.
const QUuid kId = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-00000000abcd"));

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    // A fixed zone keeps the expected seconds independent of the time zone of the machine running
    // the tests.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

QByteArray compact(const HistoryEntry& entry)
{
    return QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
}

std::optional<HistoryEntry> decode(const QByteArray& json)
{
    // JSON that does not parse gives an empty object here, so it fails in fromJson for its missing
    // keys.
    return HistoryEntry::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(HistoryEntryCoding, WritesTheFourKeysWithAnUpperCaseIdAndSecondsSince2001)
{
    // One day and half a second after the start of 2001 in UTC: 86400 + 0.5 = 86400.5. The keys
    // come out in alphabetical order because QJsonObject sorts them.
    const HistoryEntry entry{kId, utc(2001, 1, 2, 0, 0, 0, 500), QStringLiteral("Привет \"мир\""), 2.5};
    EXPECT_EQ(compact(entry),
              QByteArray(R"({"date":86400.5,"duration":2.5,"id":"0A1B2C3D-0000-4000-8000-00000000ABCD",)"
                         R"("text":"Привет \"мир\""})"));
    // One minute before the start of 2001, so the stored number is negative: -60.
    const HistoryEntry before{kId, utc(2000, 12, 31, 23, 59, 0), QStringLiteral("x"), 0};
    EXPECT_EQ(entry.toJson().value(QStringLiteral("date")).toDouble(), 86400.5);
    EXPECT_EQ(before.toJson().value(QStringLiteral("date")).toDouble(), -60.0);

    const std::optional<HistoryEntry> back = decode(compact(entry));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, entry);
    // Checks the milliseconds on their own, so the half second is known to survive the trip
    // through a floating-point number.
    EXPECT_EQ(back->date.toMSecsSinceEpoch(), entry.date.toMSecsSinceEpoch());
}

TEST(HistoryEntryCoding, EveryKeyIsRequiredWithItsTypeAndExtrasAreDropped)
{
    const QByteArray id = R"("id":"0a1b2c3d-0000-4000-8000-00000000abcd")";
    // Each rejected case departs from a complete entry in one point, so a failure names the rule
    // that broke.
    const struct {
        const char* name;
        QByteArray json;
        bool decodes;
    } cases[] = {
        {"complete, lower-case id", "{" + id + R"(,"date":1,"text":"t","duration":0})", true},
        {"extra key", "{" + id + R"(,"date":1,"text":"t","duration":0,"extra":true})", true},
        {"no duration", "{" + id + R"(,"date":1,"text":"t"})", false},
        {"null duration", "{" + id + R"(,"date":1,"text":"t","duration":null})", false},
        {"date as text", "{" + id + R"(,"date":"1","text":"t","duration":0})", false},
        {"malformed id", R"({"id":"0a1b2c3d-0000","date":1,"text":"t","duration":0})", false},
        {"key in other case", "{" + id + R"(,"Date":1,"text":"t","duration":0})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HistoryEntry> entry = decode(c.json);
        ASSERT_EQ(entry.has_value(), c.decodes);
        if (entry) {
            EXPECT_EQ(entry->id, kId);
            // Encoding the decoded entry again shows that an unknown key is accepted on reading
            // but not carried over into the next write.
            EXPECT_FALSE(compact(*entry).contains("extra"));
            EXPECT_TRUE(compact(*entry).contains("0A1B2C3D-0000-4000-8000-00000000ABCD"));
        }
    }
}

TEST(HistoryEntryCoding, CountsUserPerceivedCharacters)
{
    // The expected counts differ from QString::size, which counts UTF-16 units: the thumbs up with
    // its skin tone takes four units and the flag four, yet each counts as 1.
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QStringLiteral("\U0001F44D\U0001F3FD"), 1}, // thumbs up with a skin tone
        {QStringLiteral("e\u0301"), 1},
        {QStringLiteral("\U0001F1F7\U0001F1FA"), 1}, // a flag
        {QString(), 0},
        {QStringLiteral("да, ok"), 6},
    };
    // The entry needs no date here. The extra parentheses keep the commas inside its braces from
    // splitting the macro's arguments.
    for (const auto& c : cases)
        EXPECT_EQ((HistoryEntry{kId, QDateTime(), c.text, 0}.charCount()), c.count) << c.text.toStdString();
}

TEST(HistoryEntryCoding, EqualityCoversAllFieldsAndCanonicalTexts)
{
    const QDateTime date = utc(2026, 3, 10, 12, 0, 0);
    const HistoryEntry entry{kId, date, QStringLiteral("caf\u00E9"), 1.5};
    // One text has é as a single character, the other as e plus a combining accent. They are
    // canonically equivalent and so compare equal, though their code units differ.
    EXPECT_EQ(entry, (HistoryEntry{kId, date, QStringLiteral("cafe\u0301"), 1.5}));
    EXPECT_NE(entry, (HistoryEntry{kId, date, QStringLiteral("caf\u00E9"), 2.0}));
    EXPECT_NE(entry, (HistoryEntry{QUuid::createUuid(), date, QStringLiteral("caf\u00E9"), 1.5}));
    // NaN is unequal to itself, and the entry takes that over from its duration, even when
    // compared with the very same object.
    const HistoryEntry notANumber{kId, date, QStringLiteral("x"), std::nan("")};
    EXPECT_NE(notANumber, notANumber);

    // No id or duration is given: each entry gets a fresh id of its own, and the duration starts
    // at 0.
    const HistoryEntry first{.date = date, .text = QStringLiteral("a")};
    const HistoryEntry second{.date = date, .text = QStringLiteral("a")};
    EXPECT_EQ(first.duration, 0.0);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.isNull());
}

TEST(HistoryEntryCoding, DamagedValuesNeverReachTheFileOrOverflow)
{
    // A date far beyond any calendar is held at the limit instead of overflowing milliseconds.
    const std::optional<HistoryEntry> far =
        decode(R"({"id":"0a1b2c3d-0000-4000-8000-00000000abcd","date":1e300,"text":"t","duration":-5})");
    ASSERT_TRUE(far);
    EXPECT_TRUE(far->date.isValid());
    // A negative duration is read as 0 and does not make the entry fail to decode.
    EXPECT_EQ(far->duration, 0.0);

    QTemporaryDir dir;
    DictationStore store(dir.filePath(QStringLiteral("history.json")));
    // JSON has no form for infinity or NaN, and Qt writes them as null. A null duration is refused
    // on reading, so it must become 0 before the save.
    store.record(QStringLiteral("infinite"), std::numeric_limits<double>::infinity());
    store.record(QStringLiteral("nan"), std::nan(""));
    store.record(QStringLiteral("negative"), -3);
    for (const HistoryEntry& entry : store.entries())
        EXPECT_EQ(entry.duration, 0.0) << entry.text.toStdString();
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Looks at the raw bytes as well as the entries, since a bad number could still be turned into
    // null while being written.
    EXPECT_EQ(bytes.count("\"duration\":0"), 3) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("null"));
}

} // namespace
