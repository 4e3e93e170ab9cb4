#include "Murlowe/base/AtomicFile.h"

#include "Murlowe/platform/SyncFailure.h"
#include "Murlowe/platform/TaggedSaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

bool makeFolders(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makeFolders(parent))
        return false;
    // mkdir with 0700 so the folder is never open to others, not even for an instant.
    return ::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700) == 0 || errno == EEXIST;
}

// The rename that replaced the file lives in the folder's entry list, which only reaches the
// disk when the folder itself is synced.
bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

void removeStaleCopies(const QString& path)
{
    TaggedSaveFile::removeLeftovers(path);
}

bool ensurePrivateFolder(const QString& folder)
{
    if (!makeFolders(folder))
        return false;
    // Only take rights away from group and others; never add any.
    const QByteArray name = QFile::encodeName(folder);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        return false;
    return (status.st_mode & 077) == 0 || ::chmod(name.constData(), status.st_mode & 0700) == 0;
}

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    const auto fail = [error](const QString& why) { return failWith(error, why); };
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeFolders(folder))
        return fail(
            QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (!TaggedSaveFile::write(path, bytes, error, TaggedSaveFile::Mode::private_))
        return false;
    if (!syncFolder(folder))
        return fail(
            QStringLiteral("cannot sync %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

QString moveAside(const QString& path, const QDateTime& now)
{
    const QString file = TaggedSaveFile::finalPath(path);
    if (!QFileInfo::exists(file))
        return {};
    const QString stem =
        file + QStringLiteral(".corrupt-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    return QFile::rename(file, target) ? target : QString();
}

} // namespace AtomicFile
