#include "Murlowe/base/ConfigData.h"
#include "Murlowe/base/UserDefaults.h"
#include "tests/release/ReleaseFixture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TerminalWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TrayHost.h"
#include "tests/update/UpdateFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 30'000;
// A silent update downloads and unpacks a whole build, then waits for ten idle seconds.
constexpr int kUpdateMs = 180'000;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Some window titled as the main window is mapped on the display.
bool mainWindowShown()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^Murlowe$")});
    return xdotool.waitForFinished(10'000) && !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

QJsonObject release(qint64 build)
{
    return QJsonDocument::fromJson(readAll(TestReleases::feed(build)))
        .object()[QStringLiteral("releases")]
        .toArray()
        .first()
        .toObject();
}

QByteArray feedOf(const QJsonObject& offered)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("releases"), QJsonArray{offered}}}).toJson();
}

// Build 100 installed by its own install step and started from the launcher; the feed on
// loopback offers what each case puts there.
class ReleaseUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
        MURLOWE_REQUIRE(TestReleases::missing());
        MURLOWE_REQUIRE(missingPrivateMounts());
        ASSERT_TRUE(m_downloads.isValid());
        m_server = std::make_unique<LoopbackFileServer>(TestReleases::feedPort());
        ASSERT_EQ(m_server->baseUrl().port(), TestReleases::feedPort()) << "the feed's port is taken";
        m_archive101 = readAll(TestReleases::archive(101));
        ASSERT_FALSE(m_archive101.isEmpty());

        ASSERT_TRUE(unpackArchive(TestReleases::archive(100), m_downloads.path()));
        QString output;
        const QString unpacked =
            m_downloads.filePath(TestReleases::archiveFolderName(100) + QStringLiteral("/bin/murlowe"));
        ASSERT_EQ(m_user.run(unpacked, {QStringLiteral("--install")}, &output), 0) << output.toStdString();
        EXPECT_EQ(builds(), QStringList{"100"});
        EXPECT_EQ(QFileInfo(launcher()).symLinkTarget(), root() + QStringLiteral("/current/bin/murlowe"));
    }

    void TearDown() override
    {
        for (const qint64 pid : processesOf(program(101)))
            ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return processesOf(program(101)).isEmpty(); }, 10'000));
    }

    QString root() const { return m_user.home() + QStringLiteral("/.local/lib/murlowe"); }
    QString launcher() const { return m_user.home() + QStringLiteral("/.local/bin/murlowe"); }
    QString program(qint64 build) const
    {
        return root() + QStringLiteral("/versions/%1/bin/murlowe").arg(build);
    }
    QStringList builds() const
    {
        QStringList names =
            QDir(root() + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    QString current() const { return QFileInfo(root() + QStringLiteral("/current")).symLinkTarget(); }

    // What a previous run left: the first run finished, settings written, `build` seen last.
    void seedFinishedSetUp(qint64 build)
    {
        UserDefaults defaults(m_user.home() + QStringLiteral("/config/Murlowe/defaults.ini"));
        defaults.setValue(QStringLiteral("hasFinishedOnboarding"), true);
        defaults.setValue(QStringLiteral("app.lastLaunchedBuild"), QString::number(build));
        QDir().mkpath(m_user.dataHome() + QStringLiteral("/Murlowe"));
        // Settings as a previous run saved them: an unreadable file would be set aside and said.
        QFile config(m_user.dataHome() + QStringLiteral("/Murlowe/config.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(ConfigData::defaults().toJson()).toJson());
    }

    void offer(const QJsonObject& offered, const QByteArray& archive)
    {
        m_server->serve(QStringLiteral("feed.json"), {feedOf(offered)});
        m_server->serve(offered[QStringLiteral("url")].toString(), {archive});
    }

    // Starts the installed program from the launcher, as the desktop does, and waits until it ran its
    // first update check to `outcome`.
    void startAndCheck(const QString& outcome)
    {
        const int seen = m_user.lineCount(outcome);
        m_user.start(launcher());
        ASSERT_TRUE(m_user.waitForLine(QStringLiteral("Murlowe: started"), kStartMs,
                                       m_user.lineCount(QStringLiteral("Murlowe: started")) + 1))
            << m_user.log().toStdString();
        ASSERT_TRUE(m_user.waitForLine(outcome, kUpdateMs, seen + 1)) << m_user.log().toStdString();
    }

    void expectBuild100StaysAndRuns()
    {
        EXPECT_EQ(builds(), QStringList{"100"});
        EXPECT_EQ(current(), root() + QStringLiteral("/versions/100"));
        EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/staging/unpacked")));
        EXPECT_EQ(m_user.process().state(), QProcess::Running);
        EXPECT_EQ(processesOf(program(100)), QList<qint64>{m_user.process().processId()});
    }

    QTemporaryDir m_downloads;
    ReleaseProgram m_user;
    std::unique_ptr<LoopbackFileServer> m_server;
    QByteArray m_archive101;
};

// The user works in another program while build 100 runs in the tray with its set-up done: the
// update installs and the new build takes the old one's place without taking anything from them,
// neither a window nor the keyboard.
TEST_F(ReleaseUpdateTest, RunningBuildFindsTheNextOneInstallsItBesideItselfAndRestartsAsIt)
{
    // Without a tray the window stands in for it, minimized where a window manager minimizes.
    const TrayHost tray;
    MURLOWE_REQUIRE(tray.missing());
    TerminalWindow work(QStringLiteral("xterm"), {}, QStringLiteral("XTerm"));
    MURLOWE_REQUIRE(work.missing());
    ASSERT_TRUE(work.open(kStartMs)) << "xterm did not open or take the focus";
    seedFinishedSetUp(100);
    offer(release(101), m_archive101);
    startAndCheck(QStringLiteral("Murlowe: обновление установлено — 1.0.101"));
    // The old process ends and the program under versions/101 takes its place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_user.process().state() == QProcess::NotRunning; }, kStartMs))
        << m_user.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return processesOf(program(101)).size() == 1; }, kStartMs))
        << m_user.log().toStdString();
    EXPECT_TRUE(m_user.waitForLine(QStringLiteral("Murlowe: started"), kStartMs, 2))
        << m_user.log().toStdString();
    EXPECT_TRUE(processesOf(program(100)).isEmpty());
    EXPECT_EQ(builds(), (QStringList{"100", "101"}));
    EXPECT_EQ(current(), root() + QStringLiteral("/versions/101"));
    EXPECT_TRUE(m_user.waitForLine(QStringLiteral("Murlowe: window at launch: none"), kStartMs, 2))
        << m_user.log().toStdString();
    // Its tray item is a window too: the main window is the one of that title.
    EXPECT_FALSE(mainWindowShown());
    EXPECT_TRUE(work.hasFocus()) << "the new build took the keyboard";
    // The menu entry starts whatever build is current, not the one that wrote it.
    const QByteArray entry = readAll(m_user.dataHome() + QStringLiteral("/applications/murlowe.desktop"));
    EXPECT_TRUE(entry.contains("Exec=" + (root() + QStringLiteral("/current/bin/murlowe")).toUtf8() + " %u"))
        << entry.toStdString();
}

TEST_F(ReleaseUpdateTest, NothingIsInstalledFromATamperedArchiveAnotherKeyAnAlteredEntryOrTheSameBuild)
{
    QByteArray tampered = m_archive101;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x20);
    offer(release(101), tampered);
    startAndCheck(QStringLiteral("Murlowe: тихая авто-установка не удалась"));
    EXPECT_TRUE(m_user.log().contains(QStringLiteral("bad signature"))) << m_user.log().toStdString();
    expectBuild100StaysAndRuns();
    ASSERT_TRUE(m_user.stop());

    const QJsonObject genuine = release(101);
    const QJsonObject otherKey =
        SigningKeys::generate().release({.version = genuine[QStringLiteral("version")].toString(),
                                         .build = 101,
                                         .architecture = QSysInfo::currentCpuArchitecture(),
                                         .url = genuine[QStringLiteral("url")].toString(),
                                         .notes = genuine[QStringLiteral("notes")].toString()},
                                        m_archive101);
    offer(otherKey, m_archive101);
    startAndCheck(QStringLiteral("Murlowe: тихая авто-установка не удалась"));
    expectBuild100StaysAndRuns();
    ASSERT_TRUE(m_user.stop());

    // The release command's own entry with another version shown: refused before it is offered.
    QJsonObject altered = release(101);
    altered[QStringLiteral("version")] = QStringLiteral("9.9.9");
    offer(altered, m_archive101);
    startAndCheck(QStringLiteral("Murlowe: тихая авто-установка не удалась"));
    EXPECT_TRUE(m_user.log().contains(QStringLiteral("not signed by the update key")))
        << m_user.log().toStdString();
    expectBuild100StaysAndRuns();
    ASSERT_TRUE(m_user.stop());

    offer(release(100), readAll(TestReleases::archive(100)));
    startAndCheck(QStringLiteral("Murlowe: обновлений нет"));
    expectBuild100StaysAndRuns();
    EXPECT_EQ(m_server->requestCount(release(100)[QStringLiteral("url")].toString()), 0);
}

} // namespace
