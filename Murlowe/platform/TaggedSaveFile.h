#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes into folders shared with other programs (the desktop's autostart, applications
// and MIME-apps files). The temporary copy beside the file is named "<name>.murlowe-XXXXXX", so
// what a write killed before its rename leaves can be told from other programs' temporaries.
namespace TaggedSaveFile {

// Replaces `path` with `bytes` in one step, keeping the mode of the file it replaces (0644 for a
// new one). On failure returns false and, when `error` is given, says why; nothing is left behind.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

enum class Leftovers {
    tagged,       // only the copies this writer names
    alsoUntagged, // also "<name>.XXXXXX", as earlier versions' writes named theirs; only for a
                  // file whose name is ours alone
};
// Removes the temporary copies that killed writes left beside `path`.
void removeLeftovers(const QString& path, Leftovers which);

} // namespace TaggedSaveFile
