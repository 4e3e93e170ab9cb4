/*
 * Works out an installation's folders from the path of the running program and builds the other
 * paths from the result. ofProgram() splits that path into root and program; the path methods only
 * join strings and touch no disk, while userWritable() asks the file system.
 */
#include "Murlowe/update/InstallLayout.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>

namespace {

// The digit check turns away "+5", which toLongLong() would accept. "0" fails the comparison, and
// a number too large for 64 bits leaves `ok` false.
bool isBuildNumber(const QString& name)
{
    bool ok = false;
    return !name.isEmpty() && name.toLongLong(&ok) > 0 && ok &&
           std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
}

bool writable(const QString& path)
{
    // Creating or renaming entries in a folder takes search permission as well as write
    // permission.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

} // namespace

std::optional<InstallLayout> InstallLayout::ofProgram(const QString& programPath)
{
    // "/opt/murlowe/versions/42/bin/murlowe" gives the root "/opt/murlowe" and the program
    // "bin/murlowe". The search starts one part before the last, so something always follows the
    // build number.
    const QStringList parts = QDir::cleanPath(programPath).split(u'/');
    // Nearest match from the end, so a "versions" higher up the path does not count.
    for (qsizetype i = parts.size() - 2; i >= 2; --i) {
        if (parts[i - 1] == QLatin1String("versions") && isBuildNumber(parts[i])) {
            const QString root = parts.mid(0, i - 1).join(u'/');
            // "/versions/42/murlowe" would leave an empty root, which counts as no layout.
            if (root.isEmpty())
                return std::nullopt;
            return InstallLayout{root, parts.mid(i + 1).join(u'/')};
        }
    }
    return std::nullopt;
}

QString InstallLayout::versionsFolder() const
{
    return root + QStringLiteral("/versions");
}

QString InstallLayout::versionFolder(qint64 build) const
{
    return versionsFolder() + u'/' + QString::number(build);
}

QString InstallLayout::currentLink() const
{
    return root + QStringLiteral("/current");
}

QString InstallLayout::pendingCurrentLink() const
{
    return currentLink() + QStringLiteral(".new");
}

QString InstallLayout::stagingFolder() const
{
    return root + QStringLiteral("/staging");
}

QString InstallLayout::currentProgram() const
{
    return currentLink() + u'/' + programPath;
}

bool InstallLayout::userWritable() const
{
    return writable(root) && writable(versionsFolder());
}

bool InstallLayout::outsideHome(const QString& homePath) const
{
    const QString home = QDir::cleanPath(homePath);
    // The added slash keeps "/home/ab" from passing as inside "/home/a". An empty home or "/"
    // contains nothing here, so the result is then true.
    return !(home.size() > 1 && QDir::cleanPath(root).startsWith(home + u'/'));
}
