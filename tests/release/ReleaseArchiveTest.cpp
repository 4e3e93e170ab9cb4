/*
 * Unpacks a release archive into a temporary folder, starts the program there with the build tree
 * hidden, and checks where its libraries come from. It looks first at what the running process has
 * mapped, then, after stopping it, at what ldd resolves for the shared objects in the folder. Both
 * lists go through the same filter, which lets through the archive's own files and the base
 * system's. The order matters: the mapped files can be read only while the program lives.
 */
#include "tests/release/ReleaseFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 30'000;

bool anyEndsWith(const QStringList& paths, const QString& end)
{
    return std::any_of(paths.cbegin(), paths.cend(), [&](const QString& path) { return path.endsWith(end); });
}

TEST(ReleaseArchiveTest, UnpackedAnywhereItStartsWithWhatItCarriesAndTheBaseSystem)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(TestReleases::missing());
    MURLOWE_REQUIRE(missingPrivateMounts());
    QTemporaryDir downloads;
    // Build 100 is the older of the two test releases; the folder name below has to match the top
    // folder inside the archive.
    ASSERT_TRUE(unpackArchive(TestReleases::archive(100), downloads.path()));
    const QString folder = downloads.filePath(TestReleases::archiveFolderName(100));

    // Plain files and folders only: an update refuses an archive with anything else.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        EXPECT_FALSE(entry.isSymLink()) << entry.filePath().toStdString();
    }

    ReleaseProgram user;
    user.start(folder + QStringLiteral("/bin/murlowe"));
    ASSERT_TRUE(user.waitForLine(QStringLiteral("Murlowe: started"), kStartMs)) << user.log().toStdString();
    // unshare, the shell and the program replace one another by exec, so the id of the process
    // started is the program's own.
    const qint64 pid = user.process().processId();
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWindow(pid); }, kStartMs))
        << "no window of the shell shows";

    // Read once a window shows, because by then the platform plugin checked below has been loaded.
    const QStringList libraries = mappedLibraries(pid);
    const QStringList foreign = foreignLibraries(libraries, folder);
    EXPECT_TRUE(foreign.isEmpty()) << "loaded from neither the archive nor the base system:\n"
                                   << foreign.join(u'\n').toStdString();
    // Its own Qt and engines, not the machine's.
    for (const QString& carried :
         {QStringLiteral("/lib/libQt6Core.so.6"), QStringLiteral("/plugins/platforms/libqxcb.so"),
          QStringLiteral("/lib/libwhisper.so.1"), QStringLiteral("/lib/libonnxruntime.so")})
        EXPECT_TRUE(anyEndsWith(libraries, folder + carried)) << carried.toStdString();
    EXPECT_TRUE(user.stop());

    // What loads later (the media backend on the first sound) resolves the same way, with the build
    // tree and the cache still hidden.
    QStringList objects;
    QDirIterator found(folder, {QStringLiteral("*.so"), QStringLiteral("*.so.*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        objects.append(found.next());
    // Makes sure that the media backend is among the objects, as ldd's result would otherwise say
    // nothing about it.
    ASSERT_TRUE(anyEndsWith(objects, QStringLiteral("/plugins/multimedia/libgstreamermediaplugin.so")));
    QString resolved;
    // This runs under the same mounts and environment as the program did, so a library found only
    // in the build tree turns up as "not found".
    ASSERT_EQ(user.run(QStringLiteral("ldd"), objects, &resolved), 0) << resolved.toStdString();
    QStringList unresolved;
    QStringList resolvedPaths;
    // From "libz.so.1 => /lib/libz.so.1 (0x7f…)" the text from the slash to the next space is
    // kept, as the slash stands 3 characters after the arrow's start. Lines without a path after
    // an arrow, such as the heading of each object, are skipped.
    for (const QString& line : resolved.split(u'\n')) {
        if (line.contains(QLatin1String("not found")))
            unresolved.append(line.trimmed());
        else if (const qsizetype arrow = line.indexOf(QLatin1String("=> /")); arrow >= 0)
            resolvedPaths.append(line.mid(arrow + 3).section(u' ', 0, 0));
    }
    // Many objects need the same libraries, and each one should be reported once.
    resolvedPaths.removeDuplicates();
    EXPECT_TRUE(unresolved.isEmpty()) << unresolved.join(u'\n').toStdString();
    const QStringList foreignLater = foreignLibraries(resolvedPaths, folder);
    EXPECT_TRUE(foreignLater.isEmpty()) << "would load from neither the archive nor the base system:\n"
                                        << foreignLater.join(u'\n').toStdString();
}

} // namespace
