/*
 * Holds the list of base libraries against the Debian packages it names. The package names go to
 * apt, which has to know them, and the patterns are matched against the library files that dpkg
 * lists as installed, whose packages are then compared with the group's own. Where apt or its
 * package lists are absent the test is skipped after the check that the groups name packages.
 */
#include "tests/release/BaseLibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// The packages installed here that hold each library file, by file name, from dpkg's own lists.
std::map<QString, std::set<QString>> installedOwners()
{
    std::map<QString, std::set<QString>> owners;
    const QDir lists(QStringLiteral("/var/lib/dpkg/info"));
    for (const QString& list : lists.entryList({QStringLiteral("*.list")}, QDir::Files)) {
        QFile file(lists.filePath(list));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "libc6:amd64.list" loses its 5-character ending and then its architecture, which leaves
        // "libc6", the form the list uses.
        const QString package = list.chopped(5).section(u':', 0, 0);
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.contains("/lib/") && line.contains(".so"))
                owners[QFileInfo(QString::fromUtf8(line)).fileName()].insert(package);
        }
    }
    return owners;
}

// Each package apt knows a version of, installed or to install, among `packages`.
std::set<QString> knownToApt(const QStringList& packages)
{
    QProcess apt;
    apt.start(QStringLiteral("apt-cache"), QStringList{QStringLiteral("policy")} + packages);
    // An empty answer makes the test skip at its libc6 check, rather than report every package as
    // unknown.
    if (!apt.waitForFinished(60'000))
        return {};
    std::set<QString> known;
    QString package;
    for (const QString& line : QString::fromUtf8(apt.readAllStandardOutput()).split(u'\n')) {
        // A package's heading is not indented and ends in a colon, as in "libc6:"; the indented
        // lines below belong to it until the next heading. A candidate of "(none)" means that apt
        // knows the name but has no version to install.
        if (!line.startsWith(u' ') && line.endsWith(u':'))
            package = line.chopped(1).section(u':', 0, 0);
        else if (line.trimmed().startsWith(QLatin1String("Candidate: ")) &&
                 !line.contains(QLatin1String("(none)")))
            known.insert(package);
    }
    return known;
}

// The list names, above each group of sonames, the Debian 12 packages that hold them: apt knows every
// one, and every library of the group found on this machine belongs to one of them.
TEST(BaseLibrariesTest, EachGroupNamesDebianPackagesThatHoldItsLibraries)
{
    const QList<BaseLibraries::Group> groups = BaseLibraries::read();
    ASSERT_FALSE(groups.isEmpty());
    QStringList named;
    for (const BaseLibraries::Group& group : groups) {
        EXPECT_FALSE(group.packages.isEmpty()) << group.patterns.join(' ').toStdString();
        named += group.packages;
    }

    if (QStandardPaths::findExecutable(QStringLiteral("apt-cache")).isEmpty())
        GTEST_SKIP() << "apt-cache is not here";
    const std::set<QString> known = knownToApt(named);
    // libc6 serves as the probe for usable package lists. The answer covers just the names that
    // were asked for, so the list itself has to name libc6 for the test to go on.
    if (known.count(QStringLiteral("libc6")) == 0)
        GTEST_SKIP() << "apt has no package lists here (apt-get update)";
    for (const QString& package : named)
        EXPECT_EQ(known.count(package), 1u) << "no such package in apt's lists: " << package.toStdString();

    const std::map<QString, std::set<QString>> owners = installedOwners();
    int checked = 0;
    for (const BaseLibraries::Group& group : groups) {
        for (const QString& pattern : group.patterns) {
            const QRegularExpression soname = BaseLibraries::sonameExpression(pattern);
            std::set<QString> holders;
            // One pattern can match several files, such as a soname link and the versioned file
            // behind it, so the holders of all matches are gathered.
            for (const auto& [file, packages] : owners)
                if (soname.match(file).hasMatch())
                    holders.insert(packages.begin(), packages.end());
            // A library that is not installed here says nothing about its group, so it is passed
            // over and not counted.
            if (holders.empty())
                continue;
            ++checked;
            // One holder named by the group is enough, since several packages may ship a file of
            // the same name.
            const bool namedHere = std::any_of(holders.begin(), holders.end(), [&](const QString& holder) {
                return group.packages.contains(holder);
            });
            EXPECT_TRUE(namedHere) << pattern.toStdString() << " comes with "
                                   << QStringList(holders.begin(), holders.end()).join(", ").toStdString()
                                   << ", which its group does not name";
        }
    }
    // Without this, a machine with none of the libraries would pass with nothing compared.
    EXPECT_GT(checked, 0) << "no library of the list is installed here";
}

} // namespace
