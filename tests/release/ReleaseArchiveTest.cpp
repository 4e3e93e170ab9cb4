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
    const qint64 pid = user.process().processId();
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWindow(pid); }, kStartMs))
        << "no window of the shell shows";

    const QStringList libraries = mappedLibraries(pid);
    EXPECT_EQ(foreignLibraries(libraries, folder), QStringList())
        << "loaded from neither the archive nor the base system";
    // Its own Qt and engines, not the machine's.
    for (const QString& carried :
         {QStringLiteral("/lib/libQt6Core.so.6"), QStringLiteral("/plugins/platforms/libqxcb.so"),
          QStringLiteral("/lib/libwhisper.so.1"), QStringLiteral("/lib/libonnxruntime.so")})
        EXPECT_TRUE(anyEndsWith(libraries, folder + carried)) << carried.toStdString();
    EXPECT_TRUE(user.stop());
}

} // namespace
