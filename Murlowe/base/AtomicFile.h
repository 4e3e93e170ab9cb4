#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Whole-file writes for the app's stores. Personal data never lies around readable by others: files
// are written 0600, and folders this creates are 0700.
namespace AtomicFile {

// Creates the missing parent folders and replaces `path` with `bytes` in one step, so a reader
// sees the old file or the new one, never a part, and syncs the folder so the new name survives a
// power cut. On failure returns false and, when `error` is given, says why; nothing is left behind.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Moves a file that cannot be read or decoded out of the way, so that no write replaces it: the file
// a chain of links at `path` ends at, renamed to its own name + ".corrupt-" + the UTC time
// (yyyyMMdd-HHmmss), the links left as they are. Returns the new path, or an empty string when there
// was nothing to move or the move failed.
QString moveAside(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Removes the temporary copies of our own form that a write killed before its rename leaves beside
// `path`; the user's look-alikes ("<name>.backup", "<name>.murlowe-backup") stay. Stores call it when
// they load and when they clear.
void removeStaleCopies(const QString& path);

// Creates `folder` and its missing parents with mode 0700, and takes away any rights of group
// and others on `folder` itself.
bool ensurePrivateFolder(const QString& folder);

} // namespace AtomicFile
