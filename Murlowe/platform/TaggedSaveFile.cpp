/*
 * Replaces a file by writing a temporary copy beside it, flushing that to disk and renaming it
 * over the target, so a reader finds either the old content or the new. write settles the target
 * first and then has copyName name the copy; removeLeftovers recognises such names through
 * isOurCopy, which computes the check letters again. Both sides rest on the same tag, letter
 * counts and alphabet: change one and copies left by earlier runs are no longer recognised.
 */
#include "Murlowe/platform/TaggedSaveFile.h"

#include "Murlowe/platform/SyncFailure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TaggedSaveFile {
namespace {

const QString kTag = QStringLiteral(".murlowe-copy.");
constexpr int kRandomLetters = 16;
constexpr int kCheckLetters = 4;
// Lower-case letters and the digits 2–7: one letter for every five bits.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
// As many links as the kernel follows before it gives up on a path.
constexpr int kMostLinks = 40;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The letters that tie a random part to the file it stands beside: a name of our form that the
// user or another program gave a file of theirs would have to guess them.
QString checkLetters(const QString& fileName, const QString& random)
{
    // A slash cannot occur in a file name, so the name and the random part cannot run into each
    // other. Each of the first four digest bytes gives one letter: a byte of 200 gives 200 % 32 =
    // 8, the letter i.
    const QByteArray digest =
        QCryptographicHash::hash((fileName + u'/' + random).toUtf8(), QCryptographicHash::Sha256);
    QString letters;
    for (int i = 0; i < kCheckLetters; ++i)
        letters += QLatin1Char(kAlphabet[static_cast<unsigned char>(digest[i]) % 32]);
    return letters;
}

bool isOurCopy(const QString& fileName, const QString& found)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-z2-7]{%1}").arg(kRandomLetters + kCheckLetters)));
    if (!found.startsWith(fileName + kTag))
        return false;
    const QString letters = found.mid(fileName.size() + kTag.size());
    return form.match(letters).hasMatch() &&
           letters.right(kCheckLetters) == checkLetters(fileName, letters.left(kRandomLetters));
}

bool writeWhole(int fd, const QByteArray& bytes)
{
    // A write may take fewer bytes than it was offered, so each step goes on where the last one
    // ended; one interrupted by a signal is repeated.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

} // namespace

QString finalPath(const QString& path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    // A chain of 40 links still resolves, since the last pass only looks at where the fortieth
    // led. A longer or circular one falls through and gives back the path itself, still a link, by
    // which write knows that it did not resolve.
    for (int links = 0; links <= kMostLinks; ++links) {
        if (!info.isSymLink())
            return info.absoluteFilePath();
        // One step at a time: the target of a link, absolute, read against the link's own folder.
        info = QFileInfo(info.symLinkTarget());
    }
    return path;
}

QString copyName(const QString& path)
{
    QString random;
    for (int i = 0; i < kRandomLetters; ++i)
        random += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(32)]);
    const QFileInfo info(path);
    return info.absoluteFilePath() + kTag + random + checkLetters(info.fileName(), random);
}

bool write(const QString& path, const QByteArray& bytes, QString* error, Mode mode, Links links)
{
    if (links == Links::refuse && QFileInfo(path).isSymLink())
        return failWith(error, path + QStringLiteral(": a link, not written through"));
    const QString target = links == Links::follow ? finalPath(path) : QFileInfo(path).absoluteFilePath();
    if (QFileInfo(target).isSymLink())
        return failWith(error, path + QStringLiteral(": its links lead round in a circle"));
    const QString copy = copyName(target);
    const QByteArray copyFile = QFile::encodeName(copy);
    // O_EXCL makes the open fail if the name is already taken, so no existing file is overwritten.
    // The copy stays closed to other users until fchmod sets its final mode, which the umask does
    // not cut down.
    const int fd = ::open(copyFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return failWith(error, path + QStringLiteral(": ") + systemError());
    struct stat replaced {};
    mode_t permissions = 0600;
    // The mask drops the file type bits: a regular file's 0100644 becomes 0644.
    if (mode == Mode::kept)
        permissions =
            ::stat(QFile::encodeName(target).constData(), &replaced) == 0 ? replaced.st_mode & 07777 : 0644;
    // The flush comes before the rename, so that the name is not moved to content which has yet to
    // reach the disk.
    const bool written = ::fchmod(fd, permissions) == 0 && writeWhole(fd, bytes) && ::fsync(fd) == 0;
    // Read before close, which may change errno.
    const QString reason = written ? QString() : systemError();
    ::close(fd);
    if (written && std::rename(copyFile.constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    const QString why = written ? systemError() : reason;
    ::unlink(copyFile.constData());
    return failWith(error, path + QStringLiteral(": ") + why);
}

void removeLeftovers(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    // The pattern only narrows the listing, as a * or ? in the file name would act as a wildcard
    // in it; isOurCopy decides on the exact prefix.
    for (const QString& found : folder.entryList({info.fileName() + kTag + QLatin1Char('*')},
                                                 QDir::Files | QDir::Hidden | QDir::System)) {
        if (isOurCopy(info.fileName(), found))
            QFile::remove(folder.filePath(found));
    }
}

} // namespace TaggedSaveFile
