/*
 * Checks the Debian package of build 100 in two ways. The first test unpacks it with dpkg into a
 * temporary root, starts the program from there through ReleaseProgram, and reads its log, its
 * window and its mapped libraries while it still runs. The second hands the same package to
 * lintian. Both go through runTool, which runs a command to its end and gives back its output and
 * exit code.
 */
#include "tests/release/ReleaseFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 30'000;

// Standard error is merged into the returned text, so a failed assertion can print the tool's own
// complaint. The exit code is -1 when the tool did not start, crashed or ran past the timeout,
// which keeps those cases apart from a normal exit with 0.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                int timeoutMs = 60'000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

TEST(ReleasePackageTest, UnpackedByDpkgItStartsOnDebiansQtAndLeavesUpdatesToThePackageManager)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(TestReleases::missing());
    MURLOWE_REQUIRE(missingPrivateMounts());
    QTemporaryDir root;
    int exitCode = -1;
    const QString unpacked = runTool(
        QStringLiteral("dpkg"), {QStringLiteral("-x"), TestReleases::package(100), root.path()}, &exitCode);
    ASSERT_EQ(exitCode, 0) << unpacked.toStdString();
    const QString fields =
        runTool(QStringLiteral("dpkg-deb"),
                {QStringLiteral("-f"), TestReleases::package(100), QStringLiteral("Depends")});
    EXPECT_TRUE(fields.contains(QLatin1String("libqt6widgets6"))) << fields.toStdString();

    ReleaseProgram user;
    user.start(root.filePath(QStringLiteral("usr/bin/murlowe")));
    ASSERT_TRUE(user.waitForLine(QStringLiteral("Murlowe: started"), kStartMs)) << user.log().toStdString();
    const qint64 pid = user.process().processId();
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWindow(pid); }, kStartMs))
        << "no window of the shell shows";
    // Built with a feed, yet the package manager's copy does not update itself.
    EXPECT_TRUE(user.log().contains(QStringLiteral("менеджер пакетов"))) << user.log().toStdString();

    // Our libraries from the package, everything else from the system's own folders.
    const QString privateFolder = root.filePath(QStringLiteral("usr/lib/murlowe"));
    // Taken while the program still runs, since the mappings go with the process; stop() therefore
    // comes last.
    const QStringList libraries = mappedLibraries(pid);
    EXPECT_TRUE(libraries.contains(privateFolder + QStringLiteral("/libwhisper.so.1")));
    QStringList misplaced;
    for (const QString& library : libraries) {
        const bool ours = library.startsWith(privateFolder + u'/');
        const bool system =
            library.startsWith(QLatin1String("/usr/lib/")) || library.startsWith(QLatin1String("/lib"));
        // Cuts the file name at its first dot, then at its first hyphen, so that a family of
        // libraries shares one key: "libggml-base.so.0" gives "libggml-base", then "libggml".
        const bool shouldBeOurs =
            QStringList{"libwhisper", "libggml", "libllama", "libsherpa", "libonnxruntime"}.contains(
                QFileInfo(library).fileName().section(u'.', 0, 0).section(u'-', 0, 0));
        // A bundled name must come from the private folder even if the system has a copy. Other
        // names may come from either place, and anything outside both is listed.
        if (shouldBeOurs ? !ours : !(ours || system))
            misplaced.append(library);
    }
    EXPECT_TRUE(misplaced.isEmpty()) << misplaced.join(u'\n').toStdString();
    EXPECT_TRUE(user.stop());
}

TEST(ReleasePackageTest, LintianFindsNoErrors)
{
    MURLOWE_REQUIRE(TestReleases::missing());
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        GTEST_SKIP() << "lintian is not installed (tools/bootstrap installs it)";
    int exitCode = -1;
    const QString report =
        runTool(QStringLiteral("lintian"),
                {QStringLiteral("--fail-on"), QStringLiteral("error"), TestReleases::package(100)}, &exitCode,
                300'000);
    EXPECT_EQ(exitCode, 0) << report.toStdString();
    // With MultilineOption the "^" matches at the start of each report line, not just the first.
    EXPECT_FALSE(
        report.contains(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)))
        << report.toStdString();
}

} // namespace
