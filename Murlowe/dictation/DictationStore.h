#pragma once

#include "Murlowe/base/HistoryEntry.h"
#include "Murlowe/base/UnreadableFile.h"

#include <QList>
#include <QObject>
#include <functional>

// The history of delivered dictations, newest first, kept in history.json (compact JSON array)
// and rewritten after every change. Main thread only; never throws.
class DictationStore : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Loads `filePath`; a missing or unreadable file gives an empty history, and an unreadable one
    // is moved aside at once.
    explicit DictationStore(QString filePath, Clock now = &QDateTime::currentDateTime,
                            QObject* parent = nullptr);

    const QList<HistoryEntry>& entries() const { return m_entries; }
    const QString& filePath() const { return m_filePath; }
    // Where the history file the load could not read is kept, if there was one.
    const std::optional<QString>& keptAside() const { return m_unreadable.keptAt(); }

    // Adds the trimmed text (nothing when blank); a negative or non-finite duration is kept as 0.
    void record(const QString& text, double durationSeconds);
    void remove(const HistoryEntry& entry);
    // Replaces the text of the entry with that id exactly as given; nothing when it is gone.
    void updateText(const HistoryEntry& entry, const QString& newText);
    void clearAll();

    int totalDictations() const { return int(m_entries.size()); }
    int weekWords() const;
    int todayMinutes() const;

    static int wordCount(const QString& text);

signals:
    // Before the file is written.
    void entriesChanged();

private:
    void load();
    void changed();
    void save();

    QString m_filePath;
    Clock m_now;
    QList<HistoryEntry> m_entries;
    UnreadableFile m_unreadable;
};
