/*
 * Runs the updater against a loopback file server and an installed copy of build 1, then compares
 * what the user's driver, the delegate and the disk saw of a cycle. A fixture test first puts a
 * feed on the server, then starts an updater, asks for a check and runs the event loop until the
 * driver has recorded the expected step. One recording driver is passed for both roles: its
 * operations list holds what the user would be shown, its delegateCalls list what the delegate was
 * told. Both lists grow over a test, so a second wait for the same step needs a clear first.
 */
#include "Murlowe/update/Updater.h"

#include "Murlowe/base/Localization.h"
#include "RecordingUpdateDriver.h"
#include "UpdateFixture.h"
#include "tests/support/LoopbackFileServer.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kArch = QStringLiteral("x86_64");

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_copy.isValid()); }

    // Serves `archive` as build `build`, its entry signed by `signer` (for build `signedBuild`, the
    // entry's build altered afterwards where that differs), beside an older and a
    // foreign-architecture release.
    void publish(qint64 build, const QByteArray& archive, const SigningKeys& signer, qint64 signedBuild,
                 qint64 feedLength = 0)
    {
        // The signature is made over signedBuild here, before the build is overwritten below. With
        // build 2 and signedBuild 5 the feed says 2 while the signature belongs to 5; where the
        // two are equal the overwrite changes nothing.
        QJsonObject offered = signer.release({.version = QStringLiteral("0.2"),
                                              .build = signedBuild,
                                              .architecture = kArch,
                                              .url = QStringLiteral("murlowe-2.tar.gz"),
                                              .length = feedLength,
                                              .notes = QStringLiteral("<ul><li>Faster</li></ul>")},
                                             archive);
        offered[QStringLiteral("build")] = build;
        m_server.serve(QStringLiteral("murlowe-2.tar.gz"), {archive});
        // The riscv64 release has build 9, higher than the offered one. An updater that looked at
        // build numbers alone would report 0.9 instead of 0.2, so each test expecting "found 0.2"
        // also covers the choice by architecture.
        m_server.serve(QStringLiteral("feed.json"),
                       {feedJson({entry(QStringLiteral("0.1"), 1, "old"), offered,
                                  m_keys.release({.version = QStringLiteral("0.9"),
                                                  .build = 9,
                                                  .architecture = QStringLiteral("riscv64"),
                                                  .url = QStringLiteral("murlowe-9.tar.gz")},
                                                 "x")})});
    }

    // A release of this architecture signed by the test's key.
    QJsonObject entry(const QString& version, qint64 build, const QByteArray& archive,
                      const QString& url = QStringLiteral("murlowe-1.tar.gz")) const
    {
        return m_keys.release({.version = version, .build = build, .architecture = kArch, .url = url},
                              archive);
    }

    // The configured build 1 matches the build the installed copy starts with, so a feed needs
    // build 2 or more to offer anything. The feed is looked up when a check runs, so a test may
    // change what the server holds after this call. The start is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<Updater> makeUpdater()
    {
        auto updater = std::make_unique<Updater>(
            Updater::Configuration{m_server.baseUrl().resolved(QUrl(QStringLiteral("feed.json"))),
                                   m_keys.publicKey, 1, kArch, m_copy.layout()},
            m_driver, m_driver);
        EXPECT_EQ(updater->start(), std::nullopt);
        return updater;
    }

    // Gives false after ten seconds without the operation, so callers wrap it in ASSERT_TRUE. It
    // returns at once if the operation is already in the list from an earlier check.
    bool waitForOperation(const QString& operation)
    {
        return QTest::qWaitFor([&] { return m_driver.operations.contains(operation); }, 10'000);
    }

    // The starting state has three parts: build 1 alone, current still pointing at it, and no
    // half-unpacked folder left in staging.
    void expectNothingInstalled()
    {
        EXPECT_EQ(m_copy.builds(), QStringList{QStringLiteral("1")});
        EXPECT_EQ(m_copy.currentTarget(), QStringLiteral("versions/1"));
        EXPECT_EQ(m_copy.stagingEntries(), QStringList());
    }

    // GoogleTest builds a new fixture for each test, so each one has its own key pair. A further
    // call to generate gives a signer whose public key the updater does not hold.
    SigningKeys m_keys = SigningKeys::generate();
    InstalledCopy m_copy;
    LoopbackFileServer m_server;
    RecordingUpdateDriver m_driver;
};

TEST_F(UpdaterTest, NewerBuildIsDownloadedCheckedAndSwitchedTo)
{
    const QByteArray archive = programArchive(QStringLiteral("two"));
    publish(2, archive, m_keys, 2);
    auto updater = makeUpdater();
    updater->checkForUpdates();

    ASSERT_TRUE(waitForOperation(QStringLiteral("installed")));
    // The whole list is compared, so an extra, missing or reordered step fails too: "ready" may
    // come only after the extraction, and "installing" only after the answer to it.
    EXPECT_EQ(m_driver.operations,
              (QStringList{"check", "found 0.2", "download", QStringLiteral("length %1").arg(archive.size()),
                           "extracting", "ready", "installing", "installed"}));
    EXPECT_EQ(m_driver.receivedBytes, quint64(archive.size()));
    EXPECT_EQ(m_driver.delegateCalls, QStringList{"found 0.2"});
    EXPECT_EQ(m_copy.builds(), (QStringList{"1", "2"})); // the previous build stays
    EXPECT_EQ(m_copy.currentTarget(), QStringLiteral("versions/2"));
    EXPECT_EQ(m_copy.stagingEntries(), QStringList());

    QProcess program;
    // Starts the program through the layout's current path rather than through versions/2, which
    // proves that the switch leads to a program that runs.
    program.start(m_copy.layout().currentProgram(), {});
    ASSERT_TRUE(program.waitForFinished(10'000));
    EXPECT_EQ(program.readAllStandardOutput(), "two\n");

    // The installed build is the new baseline: the same feed offers nothing more.
    m_driver.operations.clear();
    // The configuration still says build 1. Measured against that, build 2 would be found again,
    // so "not found" shows that the updater now compares with what it installed.
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("not found")));
}

TEST_F(UpdaterTest, SameBuildIsNoUpdate)
{
    // The feed's only release has build 1, equal to the installed one: a release must be strictly
    // newer to be offered.
    m_server.serve(QStringLiteral("feed.json"), {feedJson({entry(QStringLiteral("0.1"), 1, "x")})});
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("not found")));
    EXPECT_EQ(m_driver.operations, (QStringList{"check", "not found"}));
    EXPECT_EQ(m_driver.delegateCalls, QStringList{"not found"});
    expectNothingInstalled();
}

TEST_F(UpdaterTest, UnreachableOrBrokenFeedIsAnErrorNotUpToDate)
{
    m_server.serve(QStringLiteral("feed.json"), {"{ not json"});
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("error")));
    EXPECT_EQ(m_driver.delegateCalls, QStringList());

    // Without this clear the wait below would be satisfied by the error of the first check, before
    // the second had run.
    m_driver.operations.clear();
    m_server.serve(QStringLiteral("feed.json"), {"", 500});
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("error")));
    EXPECT_FALSE(m_driver.operations.contains(QStringLiteral("not found")));
}

// The parameter is the name of a kind of bad download, and the test body picks its branch by
// comparing that text. A new kind needs the same spelling in the branch and in the list of values,
// as a name without a branch publishes nothing at all.
class UpdaterBadDownloadTest : public UpdaterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdaterBadDownloadTest, FailsWithNothingInstalled)
{
    const QString kind = QString::fromLatin1(GetParam());
    const QByteArray archive = programArchive(QStringLiteral("two"));
    if (kind == QLatin1String("foreign key")) {
        // The signer is a fresh key pair, while the updater is configured with the public key of
        // m_keys.
        publish(2, archive, SigningKeys::generate(), 2);
    } else if (kind == QLatin1String("signed for another build")) {
        publish(2, archive, m_keys, 5);
    } else if (kind == QLatin1String("tampered")) {
        QByteArray tampered = archive;
        // Flips the lowest bit of the middle byte, so 0x40 would become 0x41. The length stays the
        // same, which means that only a check of the content can notice it.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
        m_server.serve(QStringLiteral("murlowe-2.tar.gz"), {tampered});
        // The feed is built by hand because publish signs the same bytes it serves; here the entry
        // must describe the intact archive.
        m_server.serve(
            QStringLiteral("feed.json"),
            {feedJson({entry(QStringLiteral("0.2"), 2, archive, QStringLiteral("murlowe-2.tar.gz"))})});
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray half = archive.left(archive.size() / 2);
        // The entry is signed for the whole archive although the server hands out only its first
        // half with status 200.
        m_server.serve(
            QStringLiteral("feed.json"),
            {feedJson({entry(QStringLiteral("0.2"), 2, archive, QStringLiteral("murlowe-2.tar.gz"))})});
        m_server.serve(QStringLiteral("murlowe-2.tar.gz"), {half, 200, false});
    } else if (kind == QLatin1String("longer than announced")) {
        // The feed announces ten bytes fewer than the server sends: an archive of 1000 bytes would
        // be announced as 990.
        publish(2, archive, m_keys, 2, archive.size() - 10);
    } else if (kind == QLatin1String("member outside the folder")) {
        // This archive is signed correctly and holds a proper program, so the refusal has to come
        // from the member whose path climbs out of the folder.
        const QByteArray escaping =
            makeArchive({{QStringLiteral("murlowe-release/bin/murlowe"), "#!/bin/sh\n", 0755},
                         {QStringLiteral("../../escaped"), "x"}});
        publish(2, escaping, m_keys, 2);
    } else if (kind == QLatin1String("link member")) {
        // The program's own place is taken by a link to /bin/sh, again under a valid signature.
        const QByteArray linking = makeArchive(
            {{QStringLiteral("murlowe-release/bin/murlowe"), {}, 0777, QStringLiteral("/bin/sh")}});
        publish(2, linking, m_keys, 2);
    } else if (kind == QLatin1String("no program")) {
        publish(2, makeArchive({{QStringLiteral("murlowe-release/readme"), "x"}}), m_keys, 2);
    }

    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("error")));
    EXPECT_FALSE(m_driver.operations.contains(QStringLiteral("ready")));
    EXPECT_FALSE(m_driver.lastMessage.isEmpty());
    expectNothingInstalled();
    EXPECT_FALSE(QFileInfo::exists(m_copy.layout().root + QStringLiteral("/../escaped")));
}

INSTANTIATE_TEST_SUITE_P(Downloads, UpdaterBadDownloadTest,
                         ::testing::Values("foreign key", "signed for another build", "tampered", "truncated",
                                           "longer than announced", "member outside the folder",
                                           "link member", "no program"),
                         [](const auto& testCase) {
                             std::string name = testCase.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "foreign key" becomes "foreign_key".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Its version and notes are what the window would show: an entry not signed by our key is never
// shown, and nothing is downloaded for it.
TEST_F(UpdaterTest, AnEntryOurKeyDidNotSignIsNeverShown)
{
    publish(2, programArchive(QStringLiteral("two")), SigningKeys::generate(), 2);
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("error")));
    // Comparing the full list shows that no "found" came between the check and the error.
    EXPECT_EQ(m_driver.operations, (QStringList{"check", "error"}));
    EXPECT_EQ(m_driver.lastMessage, L("update.error.feed_signature"));
    EXPECT_EQ(m_driver.delegateCalls, QStringList());
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe-2.tar.gz")), 0);
    expectNothingInstalled();
}

TEST_F(UpdaterTest, ProbeTellsOnlyTheDelegate)
{
    publish(2, programArchive(QStringLiteral("two")), m_keys, 2);
    auto updater = makeUpdater();
    updater->checkForUpdateInformation();
    // Waits on the delegate's list, because a probe leaves the operations empty and
    // waitForOperation would run into its timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_driver.delegateCalls.isEmpty(); }, 10'000));
    EXPECT_EQ(m_driver.delegateCalls, QStringList{"found 0.2"});
    EXPECT_EQ(m_driver.operations, QStringList());
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe-2.tar.gz")), 0);
    EXPECT_FALSE(updater->cycleInProgress());
}

TEST_F(UpdaterTest, CheckDuringTheWaitForInstallShowsTheSameCycle)
{
    publish(2, programArchive(QStringLiteral("two")), m_keys, 2);
    // With no answer set in advance the question stays open, and the test answers it later through
    // pendingReady.
    m_driver.answerToReady.reset();
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForOperation(QStringLiteral("ready")));
    // Copied now because the second check asks again, and the test needs the reply of the first
    // question as well as the latest one.
    const UpdateUserDriver::Reply firstReply = m_driver.pendingReady;

    updater->checkForUpdates();
    // The second check repeats the open question instead of starting over: "ready" is there twice,
    // but the check and the feed request happened once.
    EXPECT_EQ(m_driver.operations.count(QStringLiteral("ready")), 2);
    EXPECT_EQ(m_driver.operations.count(QStringLiteral("check")), 1);
    EXPECT_EQ(m_server.requestCount(QStringLiteral("feed.json")), 1);

    m_driver.pendingReady(UpdateUserDriver::Choice::dismiss);
    EXPECT_EQ(m_driver.operations.last(), QStringLiteral("dismiss"));
    firstReply(UpdateUserDriver::Choice::install); // too late: the cycle is over
    // Lets anything the late reply may have queued run before the test looks for "installing".
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_driver.operations.contains(QStringLiteral("installing")));
    expectNothingInstalled();
}

// Needs no server or installed copy, hence a plain TEST under its own suite name; GoogleTest does
// not let one suite mix TEST and TEST_F.
TEST(UpdaterStartTest, RefusesPlainHttpFeedsAndMissingKeys)
{
    RecordingUpdateDriver driver;
    const InstallLayout layout{QStringLiteral("/nonexistent"), QStringLiteral("bin/murlowe")};
    const QByteArray key(32, 'k');
    EXPECT_NE(Updater({QUrl(QStringLiteral("http://updates.example/feed.json")), key, 1, kArch, layout},
                      driver, driver)
                  .start(),
              std::nullopt);
    EXPECT_NE(Updater({QUrl(QStringLiteral("https://updates.example/feed.json")), {}, 1, kArch, layout},
                      driver, driver)
                  .start(),
              std::nullopt);
    // The counterpart to the two refusals: with both https and a key the start succeeds, so the
    // scheme and the empty key are what made the others fail.
    EXPECT_EQ(Updater({QUrl(QStringLiteral("https://updates.example/feed.json")), key, 1, kArch, layout},
                      driver, driver)
                  .start(),
              std::nullopt);
}

} // namespace
