#pragma once

#include "Murlowe/base/UnreadableFile.h"

#include <QJsonArray>
#include <QString>
#include <optional>

// The glossary's two small JSON files: read once, rewritten whole and atomically after a change.
class JsonFile {
public:
    explicit JsonFile(QString path);

    const QString& path() const { return m_path; }

    // The array the file holds, or absent when there is none or it cannot be used. A file that is
    // there but unusable is moved aside at once, never overwritten.
    std::optional<QJsonArray> readArray();
    // Marks what readArray() returned as unusable after all (an element did not decode).
    void rejectContent();
    // A failure is logged with its reason; the caller's memory stays ahead of the file.
    void write(const QJsonArray& array);

    // Where a file the load could not use is kept, if there was one.
    const std::optional<QString>& keptAside() const { return m_unreadable.keptAt(); }

private:
    QString m_path;
    UnreadableFile m_unreadable;
};
