/*
 * Takes a build from the staging folder to the place launches start from. The build gets into the
 * unpack folder either by unpack(), from the download at prepareDownloadPath(), or by
 * stageFolder(), from a folder on disk; both empty the unpack folder first and end in the same
 * program check. install() then renames that folder into place, so one of the two must have
 * succeeded before it. No state is held in memory between calls: the steps meet only through fixed
 * names under the layout's folders.
 */
#include "Murlowe/update/UpdateInstaller.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/ModelArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace UpdateInstaller {
namespace {

const QString kDownloadName = QStringLiteral("update.download");
const QString kUnpackName = QStringLiteral("unpacked");

QString unpackFolder(const InstallLayout& layout)
{
    return layout.stagingFolder() + u'/' + kUnpackName;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// isFile() and isExecutable() follow links, so isSymLink() is asked as well; a link to some
// executable elsewhere would pass the other two tests.
std::optional<QString> checkProgram(const QString& folder, const InstallLayout& layout)
{
    const QFileInfo program(folder + u'/' + layout.programPath);
    if (!program.isFile() || program.isSymLink() || !program.isExecutable())
        return L(QStringLiteral("install.no_program"), layout.programPath);
    return std::nullopt;
}

// A fresh, empty unpack folder inside the private staging folder.
std::optional<QString> emptyUnpackFolder(const InstallLayout& layout)
{
    const QString folder = unpackFolder(layout);
    if (!AtomicFile::ensurePrivateFolder(layout.stagingFolder()))
        return L(QStringLiteral("install.cannot_create"), layout.stagingFolder());
    // Files of an earlier attempt would otherwise move into the version folder along with the new
    // build. stageFolder() needs the room too, as QFile::copy() refuses an existing destination.
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return L(QStringLiteral("install.cannot_create"), folder);
    return std::nullopt;
}

} // namespace

QString prepareDownloadPath(const InstallLayout& layout)
{
    if (!AtomicFile::ensurePrivateFolder(layout.stagingFolder()))
        return {};
    return layout.stagingFolder() + u'/' + kDownloadName;
}

std::optional<QString> unpack(const InstallLayout& layout)
{
    if (std::optional<QString> failure = emptyUnpackFolder(layout))
        return failure;
    const QString folder = unpackFolder(layout);
    if (std::optional<QString> failure =
            ModelArchive::extract(layout.stagingFolder() + u'/' + kDownloadName, folder, 1))
        return failure;
    return checkProgram(folder, layout);
}

std::optional<QString> stageFolder(const InstallLayout& layout, const QString& buildFolder)
{
    if (std::optional<QString> failure = emptyUnpackFolder(layout))
        return failure;
    const QDir source(buildFolder);
    const QDir target(unpackFolder(layout));
    // Hidden and System also bring up dot files, sockets and broken links, so the loop refuses
    // what it cannot copy instead of leaving it out unnoticed. Links to folders are listed but not
    // entered.
    QDirIterator entries(buildFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString relative = source.relativeFilePath(entry.filePath());
        const QString destination = target.filePath(relative);
        // An update refuses links in an archive; an installation takes none either.
        if (entry.isSymLink() || !(entry.isDir() || entry.isFile()))
            return L(QStringLiteral("install.not_plain"), entry.filePath());
        if (entry.isDir() ? !QDir().mkpath(destination)
                          : !QFile::copy(entry.filePath(), destination) ||
                                !QFile::setPermissions(destination, entry.permissions()))
            return L(QStringLiteral("install.cannot_copy"), entry.filePath(), destination);
    }
    return checkProgram(target.path(), layout);
}

std::optional<QString> install(const InstallLayout& layout, qint64 build, qint64 runningBuild)
{
    const QString target = layout.versionFolder(build);
    // Empty when the link is missing or dangling. It is compared only with the path of a target
    // that exists, which is not empty, so a first installation does not count as in use.
    const QString currentTarget = QFileInfo(layout.currentLink()).canonicalFilePath();
    if (QFileInfo::exists(target)) {
        // A leftover of an interrupted install; never the build that runs or that "current" names.
        if (build == runningBuild || QFileInfo(target).canonicalFilePath() == currentTarget)
            return L(QStringLiteral("install.in_use"), target);
        // rename() cannot replace a folder that still has files in it.
        QDir(target).removeRecursively();
    }
    if (::rename(QFile::encodeName(unpackFolder(layout)).constData(),
                 QFile::encodeName(target).constData()) != 0)
        return L(QStringLiteral("install.cannot_move"), target, systemError());

    // A relative link keeps the installation movable; rename() replaces the old link atomically.
    const QString pending = layout.pendingCurrentLink();
    // symlink() fails on a name that exists, such as a pending link left by an interrupted run.
    QFile::remove(pending);
    // For build 42 the link reads "versions/42", resolved from the folder that holds the link, so
    // it has to lead to the same folder as versionFolder(42).
    const QByteArray linkText = QFile::encodeName(QStringLiteral("versions/") + QString::number(build));
    if (::symlink(linkText.constData(), QFile::encodeName(pending).constData()) != 0)
        return L(QStringLiteral("install.cannot_link"), pending, systemError());
    if (::rename(QFile::encodeName(pending).constData(),
                 QFile::encodeName(layout.currentLink()).constData()) != 0) {
        // The text is built before remove(), which may overwrite errno. The moved build stays in
        // its version folder; as "current" does not name it, the next install of that build clears
        // it as a leftover.
        const QString failure =
            L(QStringLiteral("install.cannot_switch"), layout.currentLink(), systemError());
        QFile::remove(pending);
        return failure;
    }

    const QDir versions(layout.versionsFolder());
    for (const QString& name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 older = name.toLongLong(&ok);
        // With build 40 running, "38" goes, while "40", "41" and "tmp" stay. Converting the number
        // back also spares "038", which parses as 38 but is not written as a build number is here.
        if (ok && older > 0 && older < runningBuild && QString::number(older) == name)
            QDir(versions.filePath(name)).removeRecursively();
    }
    clearStaging(layout);
    return std::nullopt;
}

void clearStaging(const InstallLayout& layout)
{
    QFile::remove(layout.stagingFolder() + u'/' + kDownloadName);
    QDir(unpackFolder(layout)).removeRecursively();
}

} // namespace UpdateInstaller
