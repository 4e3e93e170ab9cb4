/*
 * Unpacks a zip or tar archive into a folder through libarchive, member by member. Each header is
 * read, its path is checked and stripped, and then the folder is made or the data written before
 * the next header is asked for. The first problem ends the run with a text describing it, and what
 * was unpacked until then stays on disk.
 */
#include "Murlowe/engines/ModelArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ModelArchive {
namespace {

// Lets unique_ptr free the reader on every way out of `extract`.
struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// The member's path below the destination, empty when it is the stripped top itself, or
// nothing when it would leave the destination.
std::optional<QString> safeRelativePath(const QString& memberPath, int stripComponents)
{
    if (memberPath.startsWith(u'/'))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : memberPath.split(u'/', Qt::SkipEmptyParts)) {
        // Refused even where the path would end up inside, as in "a/../b".
        if (part == QStringLiteral(".."))
            return std::nullopt;
        if (part != QStringLiteral("."))
            parts.append(part);
    }
    // With one component stripped, "model/a/b.bin" becomes "a/b.bin" and "model/" becomes empty. A
    // file with too few components also gives an empty path and is skipped.
    if (parts.size() <= stripComponents)
        return QString();
    return parts.mid(stripComponents).join(u'/');
}

// Writes the current member's data to `path` and returns the reason when that fails; a file begun
// by then is left behind.
std::optional<QString> writeRegularFile(archive* reader, const QString& path, bool executable)
{
    // O_NOFOLLOW: the destination is a fresh folder we fill ourselves, but never write through a link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0)
        return QStringLiteral("cannot create %1").arg(path);
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    std::optional<QString> failure;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_OK) {
            failure = QString::fromUtf8(archive_error_string(reader));
            break;
        }
        const char* bytes = static_cast<const char*>(block);
        // Blocks carry their own offset and may leave gaps in a sparse file, so the position is
        // set for each one.
        if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            failure = QStringLiteral("cannot write %1").arg(path);
            break;
        }
        // A write may take less than it was given: 40000 of 65536 bytes leave 25536 for the next
        // round. Zero counts as a failure, so the loop cannot spin.
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written <= 0) {
                failure = QStringLiteral("cannot write %1").arg(path);
                break;
            }
            bytes += written;
            size -= static_cast<size_t>(written);
        }
        if (failure)
            break;
    }
    // Closing can report a write error that was delayed; an earlier failure keeps its own text.
    if (::close(fd) != 0 && !failure)
        failure = QStringLiteral("cannot write %1").arg(path);
    return failure;
}

} // namespace

std::optional<QString> extract(const QString& archivePath, const QString& destination, int stripComponents)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) !=
        ARCHIVE_OK)
        return QString::fromUtf8(archive_error_string(reader.get()));

    const QDir target(destination);
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        // A warning still leaves an entry to work with, so it is let through here, whereas a
        // warning while reading data fails the member.
        if (status < ARCHIVE_WARN)
            return QString::fromUtf8(archive_error_string(reader.get()));

        // The UTF-8 form can be null when the stored name does not convert; the raw name is used
        // then.
        const char* rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(rawName ? rawName : "");
        const std::optional<QString> relative = safeRelativePath(name, stripComponents);
        if (!relative)
            return QStringLiteral("member outside the destination: %1").arg(name);

        const mode_t type = archive_entry_filetype(entry);
        // A hard link can carry the type of a regular file, so it is asked for separately.
        const bool isLink = archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK;
        if (isLink || (type != AE_IFREG && type != AE_IFDIR))
            return QStringLiteral("member that is not a file or folder: %1").arg(name);
        // Comes after the type check, so a link fails the extraction even where stripping would
        // have skipped it.
        if (relative->isEmpty())
            continue;

        const QString path = target.filePath(*relative);
        if (type == AE_IFDIR) {
            if (!target.mkpath(*relative))
                return QStringLiteral("cannot create %1").arg(path);
            continue;
        }
        // An archive may list a file without listing its folder first.
        if (!target.mkpath(QFileInfo(path).path()))
            return QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
        // Only the execute bits are taken from the archive: programs stay runnable, and no member
        // becomes writable by others or set-id.
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (std::optional<QString> failure = writeRegularFile(reader.get(), path, executable))
            return failure;
    }
}

} // namespace ModelArchive
