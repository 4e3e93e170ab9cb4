/*
 * Checks how LaunchPath::forExecutable rewrites the path of a running executable, against a
 * versioned install tree built in a temporary folder. A path under versions/7 or versions/8
 * becomes the same path under the "current" link beside them; the paths outside such a tree come
 * back unchanged.
 */
#include "Murlowe/platform/LaunchPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LaunchPathTest, AnInstalledBuildIsStartedThroughCurrent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.filePath(QStringLiteral("lib/murlowe"));
    QDir().mkpath(root + QStringLiteral("/versions/7/bin"));
    QDir().mkpath(root + QStringLiteral("/versions/8/bin"));
    // The target is relative, so it resolves from the folder holding the link: root/current leads
    // to root/versions/8.
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/8"), root + QStringLiteral("/current")));
    // Two nested "versions" folders, neither with a link beside it.
    QDir().mkpath(folder.filePath(QStringLiteral("versions/3/unlinked/versions/4/bin")));

    struct Case {
        QString executable;
        QString expected;
    };
    const QList<Case> cases{
        // The running build or an older one still running: both are started through the link.
        {root + QStringLiteral("/versions/8/bin/murlowe"), root + QStringLiteral("/current/bin/murlowe")},
        {root + QStringLiteral("/versions/7/bin/murlowe"), root + QStringLiteral("/current/bin/murlowe")},
        // No "current" beside the nearest "versions": not an installation.
        {folder.filePath(QStringLiteral("versions/3/unlinked/versions/4/bin/murlowe")),
         folder.filePath(QStringLiteral("versions/3/unlinked/versions/4/bin/murlowe"))},
        {QStringLiteral("/usr/lib/murlowe/murlowe"), QStringLiteral("/usr/lib/murlowe/murlowe")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchPath::forExecutable(c.executable), c.expected) << c.executable.toStdString();
}

} // namespace
