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

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    QTemporaryFile copy(info.absoluteFilePath() + kTag + QStringLiteral("XXXXXX"));
    if (!copy.open())
        return failWith(error, path + QStringLiteral(": ") + copy.errorString());
    struct stat replaced {};
    const mode_t mode =
        ::stat(QFile::encodeName(path).constData(), &replaced) == 0 ? replaced.st_mode & 07777 : 0644;
    if (::fchmod(copy.handle(), mode) != 0 || copy.write(bytes) != bytes.size() || !copy.flush() ||
        ::fsync(copy.handle()) != 0)
        return failWith(error, path + QStringLiteral(": ") + systemError());
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return failWith(error, path + QStringLiteral(": ") + systemError());
    copy.setAutoRemove(false);
    return true;
}

void removeLeftovers(const QString& path, Leftovers which)
{
    const QFileInfo info(path);
    const QString name = QRegularExpression::escape(info.fileName());
    // The six letters or digits QTemporaryFile and QSaveFile put in place of XXXXXX.
    const QString tagged = name + QStringLiteral("\\.murlowe-[A-Za-z0-9]{6}");
    const QString untagged = name + QStringLiteral("\\.[A-Za-z0-9]{6}");
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        which == Leftovers::tagged ? tagged : QStringLiteral("(?:%1|%2)").arg(tagged, untagged)));
    const QDir folder = info.absoluteDir();
    for (const QString& found : folder.entryList({info.fileName() + QStringLiteral(".*")},
                                                 QDir::Files | QDir::Hidden | QDir::System)) {
        if (leftover.match(found).hasMatch())
            QFile::remove(folder.filePath(found));
    }
}

} // namespace TaggedSaveFile
