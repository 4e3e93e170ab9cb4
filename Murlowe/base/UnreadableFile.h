#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A store's file that could not be read or decoded. It is moved aside at once
// ("<file>.corrupt-<time>", AtomicFile::moveAside) with one log line, so the data in it is never
// overwritten and the user can be told where it is. Where the move fails, the file stays where it
// is: the store's next write moves it first, or writes nothing.
class UnreadableFile {
public:
    explicit UnreadableFile(QString path);

    // The store's load found the file unusable.
    void setAside(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Before each write: false while the unreadable file still stands where the write would go.
    bool clearForWrite(const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Where the unreadable file is now (its copy, or the file itself where it could not be moved);
    // none when the load found nothing unusable.
    const std::optional<QString>& keptAt() const { return m_keptAt; }

private:
    QString m_path;
    std::optional<QString> m_keptAt;
    bool m_inTheWay = false;
};
