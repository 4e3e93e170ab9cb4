/*
 * Keeps the dictation history as a list in memory and mirrors it to one JSON file. The constructor
 * loads the file once; later edits change m_entries first and then pass through changed(), which
 * announces them before save() rewrites the whole array. A file that cannot be opened or fully
 * parsed is handed to m_unreadable, and save() has to get its agreement before writing to that
 * path. The week and day figures are computed from the list on demand, against the injected clock.
 */
#include "Murlowe/dictation/DictationStore.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

DictationStore::DictationStore(QString filePath, Clock now, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_now(std::move(now)), m_unreadable(m_filePath)
{
    load();
}

void DictationStore::load()
{
    AtomicFile::removeStaleCopies(m_filePath);
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable.setAside(m_now().toUTC());
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    QList<HistoryEntry> entries;
    bool readable = document.isArray();
    // One bad element rejects the whole file: with ten entries and a broken fourth, none is
    // loaded. Keeping only the good ones would let the next save drop the others for good.
    for (const QJsonValue& value : document.array()) {
        const std::optional<HistoryEntry> entry = HistoryEntry::fromJson(value.toObject());
        if (!value.isObject() || !entry) {
            readable = false;
            break;
        }
        entries.append(*entry);
    }
    // An empty array counts as readable and simply gives an empty history.
    if (readable)
        m_entries = entries;
    else
        m_unreadable.setAside(m_now().toUTC());
}

void DictationStore::record(const QString& text, double durationSeconds)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_entries.prepend(
        HistoryEntry{QUuid::createUuid(), m_now(), trimmed, HistoryEntry::storableDuration(durationSeconds)});
    changed();
}

void DictationStore::remove(const HistoryEntry& entry)
{
    // Matching by id lets a caller pass an outdated copy of the entry.
    m_entries.removeIf([&](const HistoryEntry& stored) { return stored.id == entry.id; });
    changed();
}

void DictationStore::updateText(const HistoryEntry& entry, const QString& newText)
{
    for (HistoryEntry& stored : m_entries) {
        if (stored.id == entry.id) {
            stored.text = newText;
            changed();
            return;
        }
    }
}

void DictationStore::clearAll()
{
    m_entries.clear();
    changed();
    // A copy left by an earlier crash would still hold the history the user just cleared.
    AtomicFile::removeStaleCopies(m_filePath);
}

void DictationStore::changed()
{
    // Listeners are told first, so they see the new list even when the write then fails.
    emit entriesChanged();
    save();
}

void DictationStore::save()
{
    const QFileInfo info(m_filePath);
    // A failed save leaves m_entries as it is, and the next change tries again with the full list.
    if (!AtomicFile::ensurePrivateFolder(info.absolutePath())) {
        SystemLog::error(QStringLiteral("Murlowe: DictationStore.save failed — cannot create ") +
                         info.absolutePath());
        return;
    }
    // Writing while the unreadable file is still at this path would replace the old history it may
    // hold.
    if (!m_unreadable.clearForWrite(m_now().toUTC())) {
        SystemLog::error(
            QStringLiteral(
                "Murlowe: DictationStore.save failed — the unreadable file is still in the way: ") +
            m_filePath);
        return;
    }
    QJsonArray array;
    for (const HistoryEntry& entry : m_entries)
        array.append(entry.toJson());
    QString error;
    if (!AtomicFile::write(m_filePath, QJsonDocument(array).toJson(QJsonDocument::Compact), &error))
        SystemLog::error(QStringLiteral("Murlowe: DictationStore.save failed — ") + error);
}

int DictationStore::wordCount(const QString& text)
{
    int words = 0;
    bool inWord = false;
    // A word is counted where a non-space follows a space or the start, so runs of spaces add
    // nothing and "well-known" is one word.
    for (const QChar character : text) {
        const bool separator = character.isSpace();
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return words;
}

int DictationStore::weekWords() const
{
    // A rolling window back to the same time of day seven days ago, not a calendar week.
    const QDateTime cutoff = m_now().addDays(-7);
    if (!cutoff.isValid())
        return 0;
    int words = 0;
    for (const HistoryEntry& entry : m_entries)
        if (entry.date >= cutoff)
            words += wordCount(entry.text);
    return words;
}

int DictationStore::todayMinutes() const
{
    const QDateTime startOfDay = m_now().date().startOfDay();
    double seconds = 0;
    for (const HistoryEntry& entry : m_entries)
        if (entry.date >= startOfDay)
            seconds += entry.duration;
    // Rounding comes after the sum, so three dictations of 20 seconds make 1 minute; a total of 29
    // seconds shows as 0.
    return int(std::round(seconds / 60.0));
}
