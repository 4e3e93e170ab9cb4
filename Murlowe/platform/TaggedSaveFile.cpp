#include "Murlowe/platform/TaggedSaveFile.h"

#include "Murlowe/platform/SyncFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace TaggedSaveFile {
namespace {

const QString kTag = QStringLiteral(".murlowe-");

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A link is written through, as the user who made it meant.
QString finalPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error, Mode mode)
{
    const QString target = finalPath(path);
    QTemporaryFile copy(target + kTag + QStringLiteral("XXXXXX"));
    if (!copy.open())
        return failWith(error, path + QStringLiteral(": ") + copy.errorString());
    struct stat replaced {};
    mode_t permissions = 0600;
    if (mode == Mode::kept)
        permissions =
            ::stat(QFile::encodeName(target).constData(), &replaced) == 0 ? replaced.st_mode & 07777 : 0644;
    if (::fchmod(copy.handle(), permissions) != 0 || copy.write(bytes) != bytes.size() || !copy.flush() ||
        ::fsync(copy.handle()) != 0)
        return failWith(error, path + QStringLiteral(": ") + systemError());
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target).constData()) !=
        0)
        return failWith(error, path + QStringLiteral(": ") + systemError());
    copy.setAutoRemove(false);
    return true;
}

void removeLeftovers(const QString& path)
{
    const QFileInfo info(path);
    // The six letters or digits QTemporaryFile puts in place of XXXXXX.
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName() + kTag) + QStringLiteral("[A-Za-z0-9]{6}")));
    const QDir folder = info.absoluteDir();
    for (const QString& found : folder.entryList({info.fileName() + kTag + QLatin1Char('*')},
                                                 QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(found).hasMatch())
            QFile::remove(folder.filePath(found));
    }
}

} // namespace TaggedSaveFile
