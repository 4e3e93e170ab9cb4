#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes in one step. The temporary copy beside the file is named
// "<name>.murlowe-XXXXXX", so what a write killed before its rename leaves can be told from the
// user's own files and other programs' temporaries ("history.json.backup", "mimeapps.list.Ab12Cd"),
// which are never touched.
namespace TaggedSaveFile {

enum class Mode {
    kept,    // the mode of the file it replaces (0644 for a new one): files other programs read
    private_ // 0600 from the first byte: the user's personal data
};

// Replaces `path` (the file a link at `path` leads to) with `bytes` in one step. On failure
// returns false and, when `error` is given, says why; nothing is left behind.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr, Mode mode = Mode::kept);

// Removes the temporary copies that killed writes left beside `path`, and nothing else.
void removeLeftovers(const QString& path);

} // namespace TaggedSaveFile
