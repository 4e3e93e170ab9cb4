#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes in one step. The temporary copy beside the file is named
// "<name>.murlowe-copy.<20 letters and digits>": sixteen random ones and four that check them
// against the name, so what a write killed before its rename leaves can be told from the user's own
// files ("history.json.murlowe-backup") and other programs' temporaries, which are never touched.
namespace TaggedSaveFile {

enum class Mode {
    kept,    // the mode of the file it replaces (0644 for a new one): files other programs read
    private_ // 0600 from the first byte: the user's personal data
};

enum class Links {
    follow, // a chain of links at the path is followed to the file at its end, which is replaced
    refuse  // a link at the path is the user's: nothing is written, and the write fails
};

// Replaces `path` with `bytes` in one step. On failure returns false and, when `error` is given,
// says why; nothing is left behind.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr, Mode mode = Mode::kept,
           Links links = Links::follow);

// The file a chain of links at `path` ends at (however long, relative links read from their own
// folder), or `path` itself when it is no link; a chain that loops gives `path`.
QString finalPath(const QString& path);

// A fresh name of our form beside `path`, for a file or link that replaces it by a rename.
QString copyName(const QString& path);

// Removes the copies of our form that killed writes left beside `path`, and nothing else.
void removeLeftovers(const QString& path);

} // namespace TaggedSaveFile
