/*
 * Reads an archive through libarchive and writes its regular files and folders below a
 * destination. The extraction loop takes one member at a time: its name is turned into a relative
 * path, its type is checked, a budget shared by the whole run admits it, and its data blocks are
 * then written to disk. The budget is asked twice, once on the declared size before the file
 * exists and again for each block that makes the file longer. The first failure ends the run, and
 * members written before it stay on disk.
 */
#include "Murlowe/platform/ModelArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ModelArchive {
namespace {

// Lets the unique_ptr free the reader on every return path of the extraction.
struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// The member's path below the destination, empty when it is the stripped top itself, or
// nothing when it would leave the destination.
std::optional<QString> safeRelativePath(const QString& memberPath, int stripComponents)
{
    // Tested before the split, because SkipEmptyParts would drop the leading slash and make an
    // absolute path look relative.
    if (memberPath.startsWith(u'/'))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : memberPath.split(u'/', Qt::SkipEmptyParts)) {
        // Refused anywhere in the path, even among components that would be stripped or where the
        // result would stay inside: "a/../b" fails too.
        if (part == QStringLiteral(".."))
            return std::nullopt;
        if (part != QStringLiteral("."))
            parts.append(part);
    }
    // With one component stripped, "./model/a/b.bin" gives the parts model, a, b.bin and returns
    // "a/b.bin", while "model/" has one part and returns an empty string.
    if (parts.size() <= stripComponents)
        return QString();
    return parts.mid(stripComponents).join(u'/');
}

Failure unreadable(QString detail)
{
    return Failure{Failure::Kind::unreadable, std::move(detail)};
}

// Counts what the archive writes against the limits, also where a header understates a size.
class Budget {
public:
    // The limits are kept by reference, so they must outlive the budget.
    Budget(const Limits& limits, QString destination)
        : m_limits(limits), m_destination(std::move(destination))
    {
    }

    // Checks a member before any of it is written: its declared size, when there is one, must
    // fit the limits and the free space.
    std::optional<Failure> admit(const QString& name, std::optional<qint64> declaredBytes) const
    {
        const qint64 declared = declaredBytes.value_or(0);
        // The total is compared by subtraction, so a huge declared size cannot overflow a sum.
        // With a 16 GiB total and 10 GiB already taken, a 7 GiB member is refused because only 6
        // GiB remain.
        if (declared > m_limits.maxEntryBytes || declared > m_limits.maxTotalBytes - m_totalBytes)
            return tooLarge(name);
        const qint64 free = m_limits.freeBytes(m_destination);
        // An unknown free space (negative) skips this test. With 100 MiB free and 64 MiB to spare,
        // a 40 MiB member is refused, as only 36 MiB may be used. A member of undeclared size
        // counts as 0 here, so it is refused only once the spare itself is cut into.
        if (free >= 0 && free - m_limits.spareBytes < declared)
            return Failure{Failure::Kind::notEnoughSpace, name};
        return std::nullopt;
    }

    // Charges bytes just before they are written. The running total changes only when both limits
    // hold, and it carries over from one member to the next.
    std::optional<Failure> take(const QString& name, qint64 entryBytesSoFar, qint64 bytes)
    {
        if (entryBytesSoFar + bytes > m_limits.maxEntryBytes || m_totalBytes + bytes > m_limits.maxTotalBytes)
            return tooLarge(name);
        m_totalBytes += bytes;
        return std::nullopt;
    }

private:
    static Failure tooLarge(const QString& name) { return Failure{Failure::Kind::tooLarge, name}; }

    const Limits& m_limits;
    QString m_destination;
    qint64 m_totalBytes = 0;
};

std::optional<Failure> writeRegularFile(archive* reader, const QString& path, bool executable,
                                        const QString& name, Budget& budget)
{
    // O_NOFOLLOW: the destination is a fresh folder we fill ourselves, but never write through a link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0)
        return unreadable(QStringLiteral("cannot create %1").arg(path));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    qint64 entryBytes = 0;
    std::optional<Failure> failure;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        // Stricter than the header loop: even a warning while reading data fails the member.
        if (status < ARCHIVE_OK) {
            failure = unreadable(QString::fromUtf8(archive_error_string(reader)));
            break;
        }
        // A sparse member's holes count too: the file still grows to its offset.
        if (offset < 0) {
            failure = unreadable(QStringLiteral("negative offset in %1").arg(name));
            break;
        }
        // Only growth past the furthest end so far is charged. A first block of 10 bytes at offset
        // 100 costs 110; a later one ending at 60 costs nothing more.
        if (const qint64 end = offset + static_cast<qint64>(size); end > entryBytes) {
            if ((failure = budget.take(name, entryBytes, end - entryBytes)))
                break;
            entryBytes = end;
        }
        const char* bytes = static_cast<const char*>(block);
        // Blocks carry their own offsets and may leave gaps, so the position is set for each one
        // instead of relying on where the last write ended.
        if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            failure = unreadable(QStringLiteral("cannot write %1").arg(path));
            break;
        }
        // A write may accept only part of the block, so the loop moves on by what was taken until
        // nothing is left.
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written <= 0) {
                failure = errno == ENOSPC ? Failure{Failure::Kind::notEnoughSpace, name}
                                          : unreadable(QStringLiteral("cannot write %1").arg(path));
                break;
            }
            bytes += written;
            size -= static_cast<size_t>(written);
        }
        if (failure)
            break;
    }
    // Some file systems report a failed write only at close. An earlier failure is kept, since it
    // names the first cause.
    if (::close(fd) != 0 && !failure)
        failure = unreadable(QStringLiteral("cannot write %1").arg(path));
    return failure;
}

} // namespace

qint64 availableBytes(const QString& folder)
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return -1;
    // Counts the blocks open to unprivileged users, in units of the fragment size: 1000 blocks of
    // 4096 bytes give 4,096,000.
    return static_cast<qint64>(status.f_bavail) * static_cast<qint64>(status.f_frsize);
}

std::optional<QString> extract(const QString& archivePath, const QString& destination, int stripComponents)
{
    if (std::optional<Failure> failure = extractWithin(archivePath, destination, stripComponents, Limits{}))
        return failure->detail;
    return std::nullopt;
}

std::optional<Failure> extractWithin(const QString& archivePath, const QString& destination,
                                     int stripComponents, const Limits& limits)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) !=
        ARCHIVE_OK)
        return unreadable(QString::fromUtf8(archive_error_string(reader.get())));

    const QDir target(destination);
    Budget budget(limits, destination);
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        // Warnings on a header are tolerated and the member is still processed; only worse results
        // end the run.
        if (status < ARCHIVE_WARN)
            return unreadable(QString::fromUtf8(archive_error_string(reader.get())));

        const char* rawName = archive_entry_pathname_utf8(entry);
        // The UTF-8 name can be null when the stored name does not convert; the raw name is then
        // used. With neither, the name is empty and the member has no path of its own.
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(rawName ? rawName : "");
        const std::optional<QString> relative = safeRelativePath(name, stripComponents);
        if (!relative)
            return unreadable(QStringLiteral("member outside the destination: %1").arg(name));

        const mode_t type = archive_entry_filetype(entry);
        // A hard link is looked for separately, because its entry can carry the type of a regular
        // file.
        const bool isLink = archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK;
        if (isLink || (type != AE_IFREG && type != AE_IFDIR))
            return unreadable(QStringLiteral("member that is not a file or folder: %1").arg(name));
        // Comes after the path and type checks, so a link or device rejects the archive even when
        // stripping would have left nothing of it to write.
        if (relative->isEmpty())
            continue;

        const QString path = target.filePath(*relative);
        if (type == AE_IFDIR) {
            if (!target.mkpath(*relative))
                return unreadable(QStringLiteral("cannot create %1").arg(path));
            continue;
        }
        // Some archives give no size ahead of the data; the limits then take hold block by block
        // while writing.
        const std::optional<qint64> declared = archive_entry_size_is_set(entry)
                                                   ? std::optional<qint64>(archive_entry_size(entry))
                                                   : std::nullopt;
        if (std::optional<Failure> refused = budget.admit(name, declared))
            return refused;
        // An archive need not list a folder before the files in it, so the parent is created here.
        if (!target.mkpath(QFileInfo(path).path()))
            return unreadable(QStringLiteral("cannot create %1").arg(QFileInfo(path).path()));
        // Only the execute bits are taken from the archive: programs stay runnable, and no member
        // becomes writable by others or set-id.
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (std::optional<Failure> failure = writeRegularFile(reader.get(), path, executable, name, budget))
            return failure;
    }
}

} // namespace ModelArchive
