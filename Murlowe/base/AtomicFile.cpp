#include "Murlowe/base/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

} // namespace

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
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeFolders(folder))
        return fail(
            QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The temporary file becomes the real one: narrow it before any byte is in it.
    if (::fchmod(file.handle(), 0600) != 0) {
        file.cancelWriting();
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString moveAside(const QString& path, const QDateTime& now)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stem =
        path + QStringLiteral(".corrupt-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

} // namespace AtomicFile
