/*
 * Drives the dictation history store against real files in a temporary folder. The fixture tests
 * build a store on a path, change it through record, updateText or remove, then look at its
 * entries, the bytes on disk, the file permissions or the log. Time comes from m_now through a
 * clock callback, so a test moves m_now before a call to date an entry or to shift the statistics
 * windows. A store loads in its constructor, so any earlier file content has to be written before
 * the store is built.
 */
#include "Murlowe/dictation/DictationStore.h"

#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DictationStoreTest : public testing::Test {
protected:
    QTemporaryDir m_dir;
    // Initialised from m_dir, so it must stay declared after it. The data folder does not exist at
    // first, which leaves its creation to the store or to writeFile.
    QString m_path = m_dir.filePath(QStringLiteral("data/history.json"));
    QDateTime m_now = QDateTime(QDate(2026, 3, 10), QTime(15, 30));

    DictationStore::Clock clock()
    {
        // Captures the fixture rather than a copy of the time, so a store already built sees every
        // later change to m_now.
        return [this] { return m_now; };
    }

    QByteArray fileBytes() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QByteArray& bytes)
    {
        // Opening a QFile for writing does not create missing folders, so the parent is made
        // first.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(DictationStoreTest, RecordsTrimmedTextNewestFirstInACompactFile)
{
    DictationStore store(m_path, clock());
    store.record(QStringLiteral("  первая  "), 2.5);
    m_now = m_now.addSecs(1);
    // A negative duration is stored as 0, and the entry itself is still kept.
    store.record(QStringLiteral("second"), -1);
    // Nothing is left of this text after trimming, so no entry is added and the total stays at 2.
    store.record(QStringLiteral(" \n\t "), 3);

    ASSERT_EQ(store.totalDictations(), 2);
    EXPECT_EQ(store.entries()[0].text, QStringLiteral("second"));
    EXPECT_EQ(store.entries()[0].duration, 0.0);
    EXPECT_EQ(store.entries()[1].text, QStringLiteral("первая"));

    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject newest = array[0].toObject();
    EXPECT_EQ(newest.value(QStringLiteral("text")).toString(), QStringLiteral("second"));
    // QUuid prints lower-case digits, while the file holds the id in upper case.
    EXPECT_EQ(newest.value(QStringLiteral("id")).toString(),
              store.entries()[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(newest.value(QStringLiteral("date")).toDouble(), secondsSinceReferenceDate(m_now));

    // A second store on the same path must get back equal entries from the file alone, in the same
    // order.
    DictationStore reloaded(m_path, clock());
    EXPECT_EQ(reloaded.entries(), store.entries());
}

TEST_F(DictationStoreTest, ReadsEitherCaseOfIdAndEscapedSlashes)
{
    writeFile(
        R"([{"text":"a\/b","duration":1.5,"date":100.25,"id":"0a1b2c3d-0000-4000-8000-00000000abcd","x":1}])");
    DictationStore store(m_path, clock());
    ASSERT_EQ(store.totalDictations(), 1);
    EXPECT_EQ(store.entries()[0].text, QStringLiteral("a/b"));
    EXPECT_EQ(store.entries()[0].id,
              QUuid::fromString(QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD")));
    EXPECT_EQ(secondsSinceReferenceDate(store.entries()[0].date), 100.25);
}

TEST_F(DictationStoreTest, AnUnreadableFileIsMovedAsideAtLoadAndNeverSavedOver)
{
    // This is well-formed JSON, but its one entry lacks a required key, which is enough for the
    // whole file to count as unreadable.
    const QByteArray unreadable =
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000ABCD","date":1,"text":"no duration"}])";
    writeFile(unreadable);
    DictationStore store(m_path, clock());
    EXPECT_EQ(store.totalDictations(), 0);
    const QStringList aside = QDir(QFileInfo(m_path).absolutePath())
                                  .entryList({QStringLiteral("history.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QString copy = QFileInfo(m_path).absolutePath() + QLatin1Char('/') + aside[0];
    EXPECT_EQ(store.keptAside(), copy);
    EXPECT_FALSE(QFile::exists(m_path));

    // The old file has been moved away, so this save creates a new one holding just the new entry,
    // while the copy keeps its original bytes.
    store.record(QStringLiteral("new"), 1);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), unreadable);
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).array().size(), 1);
}

TEST_F(DictationStoreTest, DictatedTextIsReadableByItsOwnerOnly)
{
    DictationStore store(m_path, clock());
    store.record(QStringLiteral("private words"), 1);
    EXPECT_EQ(QFile::permissions(m_path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(QFile::permissions(QFileInfo(m_path).absolutePath()) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
              0);
}

TEST_F(DictationStoreTest, EditsAndRemovalsWriteThroughExceptForAVanishedEntry)
{
    DictationStore store(m_path, clock());
    store.record(QStringLiteral("one"), 1);
    // A copy taken before the edit. It still carries the text "one" when passed to remove below,
    // so finding the entry cannot depend on its text being current.
    const HistoryEntry entry = store.entries()[0];

    // The spaces survive here: an edit is stored as given, unlike the text passed to record.
    store.updateText(entry, QStringLiteral(" edited "));
    EXPECT_EQ(store.entries()[0].text, QStringLiteral(" edited "));

    store.remove(entry);
    EXPECT_EQ(fileBytes(), QByteArray("[]"));

    // With the file deleted, any write would bring it back, which shows whether updateText saved
    // for an entry no longer in the list.
    QFile::remove(m_path);
    store.updateText(entry, QStringLiteral("gone"));
    EXPECT_FALSE(QFile::exists(m_path));
    store.remove(entry); // not there: the unchanged list is written anyway
    EXPECT_EQ(fileBytes(), QByteArray("[]"));
}

TEST_F(DictationStoreTest, AFailedSaveIsLoggedAndTheChangeKept)
{
    // Capturing starts before the store is built, so the single line expected below also proves
    // that loading logged nothing.
    const LogCapture capture;
    writeFile({});
    QFile::remove(m_path);
    // rmdir removes only an empty folder, so the file in it has to go first.
    QDir().rmdir(QFileInfo(m_path).absolutePath());
    QFile blocker(QFileInfo(m_path).absolutePath()); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DictationStore store(m_path, clock());
    store.record(QStringLiteral("kept"), 1);
    const QStringList lines = capture.lines();
    EXPECT_EQ(store.totalDictations(), 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Murlowe: DictationStore.save failed — ")))
        << lines[0].toStdString();
    EXPECT_EQ(capture.levelOf(QStringLiteral("DictationStore.save failed")), SystemLog::Level::error);
}

TEST_F(DictationStoreTest, StatisticsCountTheirWindowsInclusively)
{
    DictationStore store(m_path, clock());
    // Kept because m_now is moved back for each older entry and must return to this moment before
    // the statistics are read.
    const QDateTime now = m_now;
    m_now = now.addDays(-7);
    store.record(QStringLiteral("seven days  ago\nexactly"), 600);
    // One second past the seven-day limit, so its two words are left out of weekWords.
    m_now = now.addDays(-7).addSecs(-1);
    store.record(QStringLiteral("too old"), 600);
    m_now = now.date().startOfDay();
    store.record(QStringLiteral("midnight"), 30);
    m_now = now;
    store.record(QStringLiteral("now"), 60);

    // Four words from exactly seven days ago, where the double space and the newline each separate
    // once, plus "midnight" and "now".
    EXPECT_EQ(store.weekWords(), 4 + 1 + 1);
    EXPECT_EQ(store.todayMinutes(), 2); // 90 s round half away from zero

    DictationStore shortOnly(m_dir.filePath(QStringLiteral("other.json")), clock());
    // 29 s is just under half a minute and rounds down to 0.
    shortOnly.record(QStringLiteral("short"), 29);
    EXPECT_EQ(shortOnly.todayMinutes(), 0);
}

TEST(DictationStoreWords, CountsRunsBetweenWhitespace)
{
    EXPECT_EQ(DictationStore::wordCount(QStringLiteral("one  two\nthree")), 3);
    EXPECT_EQ(DictationStore::wordCount(QStringLiteral("  ")), 0);
    EXPECT_EQ(DictationStore::wordCount(QStringLiteral("a\u00A0b\u2003c")), 3);
}

} // namespace
