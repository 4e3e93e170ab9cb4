/*
 * Checks how the update driver turns the updater's callbacks into model phases, window calls and
 * replies, in visible and in silent runs. Each test calls the driver as the updater would, presses
 * buttons through the model's actions, and moves time by hand on the scheduler, so no real waiting
 * happens. Counters and lists in the fixture record what comes out. Most silent tests begin with
 * beginSilentInstall(), and an outcome ends that mode, so a further silent run has to begin it
 * again.
 */
#include "Murlowe/update/MurloweUserDriver.h"

#include "Murlowe/update/UpdateFlowModel.h"
#include "RecordingRelauncher.h"
#include "tests/support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace {

using Phase = UpdateFlowModel::Phase;
using Choice = UpdateUserDriver::Choice;
using Arrival = UpdateRelauncher::Arrival;

// The driver is declared last because its settings refer to the members above it; it is built
// after them and destroyed before them.
class MurloweUserDriverTest : public ::testing::Test {
protected:
    UpdateFlowModel m_model;
    ManualScheduler m_scheduler;
    RecordingRelauncher m_relauncher;
    bool m_busy = false;
    int m_presented = 0;
    int m_dismissed = 0;
    int m_silentFinished = 0;
    QList<Choice> m_replies;
    MurloweUserDriver m_driver{{
        .model = m_model,
        .presentWindow = [this] { ++m_presented; },
        .dismissWindow = [this] { ++m_dismissed; },
        .isBusy = [this] { return m_busy; },
        .onSilentFinished = [this] { ++m_silentFinished; },
        .scheduler = m_scheduler,
        .relauncher = m_relauncher,
        .relaunchProgram = QStringLiteral("/opt/m/current/bin/murlowe"),
        .runningOutsideApplications = true,
    }};

    UpdateUserDriver::Reply recordReply()
    {
        // Collects every answer in order, so a test can tell no reply, one reply and a repeated
        // reply apart.
        return [this](Choice choice) { m_replies << choice; };
    }
};

// A fraction of -1 stands for an unknown length, be it reported as 0 or not at all. In the third
// case 80 + 80 of 100 bytes is held at 1 rather than 1.6.
TEST_F(MurloweUserDriverTest, DownloadProgressFollowsTheReports)
{
    // A script: "L n" expected length n, "D n" n bytes received; then the fraction it leaves.
    const QList<std::pair<QList<std::pair<char, quint64>>, double>> cases = {
        {{{'L', 0}, {'D', 50}}, -1},
        {{{'L', 100}, {'D', 50}}, 0.5},
        {{{'L', 100}, {'D', 80}, {'D', 80}}, 1},
        {{{'D', 10}}, -1},
        {{{'L', 100}}, 0},
    };
    for (const auto& [script, fraction] : cases) {
        // Starts the counts afresh: the fourth case has no length of its own and must give -1, not
        // 10 of the 100 left from the case before.
        m_driver.showDownloadInitiated([] {});
        for (const auto& [kind, bytes] : script) {
            if (kind == 'L')
                m_driver.showDownloadDidReceiveExpectedContentLength(bytes);
            else
                m_driver.showDownloadDidReceiveData(bytes);
        }
        EXPECT_EQ(m_model.phase(), Phase::downloading(fraction));
    }
    // The window is presented once per download, not once per progress report.
    EXPECT_EQ(m_presented, int(cases.size()));
}

// Eight idle seconds, a busy ninth and nine more idle ones give no answer after 18 seconds; the
// nineteenth is the tenth idle one in a row and installs.
TEST_F(MurloweUserDriverTest, SilentInstallWaitsForTenIdleSecondsInARow)
{
    m_driver.beginSilentInstall();
    m_driver.showUserInitiatedUpdateCheck([] {});
    m_driver.showReadyToInstallAndRelaunch(recordReply());
    EXPECT_EQ(m_presented, 0);

    m_scheduler.advance(8);
    m_busy = true; // a dictation at the ninth poll starts the count again
    m_scheduler.advance(1);
    m_busy = false;
    m_scheduler.advance(9);
    EXPECT_TRUE(m_replies.isEmpty());
    m_scheduler.advance(1);
    EXPECT_EQ(m_replies, QList<Choice>{Choice::install});
    EXPECT_EQ(m_model.phase().kind, Phase::Kind::installing);
    // The poll must not be scheduled again once the answer is given, or it could answer twice.
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    EXPECT_EQ(m_presented, 0);
}

// With no window there is no button to press, so the driver acknowledges at once by itself;
// otherwise the updater would be left waiting.
TEST_F(MurloweUserDriverTest, SilentRunThatFindsNothingOrFailsShowsNothingAndEndsOnce)
{
    int acknowledged = 0;
    m_driver.beginSilentInstall();
    m_driver.showUpdateNotFound({}, [&] { ++acknowledged; });
    // The first outcome ended the silent run; without this call the error would be shown in the
    // window.
    m_driver.beginSilentInstall();
    m_driver.showUpdaterError(QStringLiteral("boom"), [&] { ++acknowledged; });
    EXPECT_EQ(acknowledged, 2);
    EXPECT_EQ(m_silentFinished, 2);
    EXPECT_EQ(m_presented, 0);

    m_driver.endSilentInstall(); // not silent: nothing to report
    EXPECT_EQ(m_silentFinished, 2);
}

// The counterpart of the silent case: the acknowledgement is held back until the user closes the
// message, and the window is dismissed with it.
TEST_F(MurloweUserDriverTest, VisibleOutcomesWaitForTheirButtons)
{
    int acknowledged = 0;
    m_driver.showUpdateNotFound({}, [&] { ++acknowledged; });
    EXPECT_EQ(m_model.phase().kind, Phase::Kind::upToDate);
    EXPECT_EQ(m_presented, 1);
    EXPECT_EQ(acknowledged, 0);
    m_model.cancelAction();
    EXPECT_EQ(acknowledged, 1);
    EXPECT_EQ(m_dismissed, 1);

    m_driver.showUpdaterError(QStringLiteral("Disk full"), [&] { ++acknowledged; });
    EXPECT_EQ(m_model.phase(), Phase::failed(QStringLiteral("Disk full")));
    m_model.cancelAction();
    EXPECT_EQ(acknowledged, 2);
    EXPECT_EQ(m_dismissed, 2);
}

// The reply is given within the call, with no window presented. The release notes come from the
// list items of the HTML description, one string each, without their tags.
TEST_F(MurloweUserDriverTest, FoundUpdateDownloadsWithoutAskingAndFillsTheModel)
{
    UpdateItem item;
    item.displayVersion = QStringLiteral("0.3");
    item.description = QStringLiteral("<ul><li>One</li><li>Two</li></ul>");
    m_driver.showUpdateFound(item, recordReply());
    EXPECT_EQ(m_replies, QList<Choice>{Choice::install});
    EXPECT_EQ(m_model.version(), QStringLiteral("0.3"));
    EXPECT_EQ(m_model.releaseNotes(), (QStringList{"One", "Two"}));
    EXPECT_TRUE(m_model.runningOutsideApplications());
    EXPECT_EQ(m_presented, 0);
}

// Three starts are tried in all: one that succeeds and terminates the program, one that fails in a
// silent run, and one that fails on the user's retry. Terminations stay at 1, since quitting after
// a failed start would leave the user with no program running.
TEST_F(MurloweUserDriverTest, InstalledUpdateRelaunchesOrOffersToTryAgain)
{
    int acknowledged = 0;
    m_driver.showUpdateInstalledAndRelaunched(false, [&] { ++acknowledged; });
    EXPECT_EQ(acknowledged, 1);
    EXPECT_EQ(m_relauncher.started, QStringList{"/opt/m/current/bin/murlowe"});
    EXPECT_EQ(m_relauncher.terminations, 1);

    m_relauncher.startSucceeds = false;
    m_driver.beginSilentInstall();
    m_driver.showUpdateInstalledAndRelaunched(false, [&] { ++acknowledged; });
    EXPECT_EQ(m_model.phase().kind, Phase::Kind::installedNeedsRelaunch);
    EXPECT_EQ(m_presented, 1); // shown even in silent mode
    m_model.installAction();   // tries again; a second failure changes nothing
    EXPECT_EQ(m_relauncher.started.size(), 3);
    EXPECT_EQ(m_model.phase().kind, Phase::Kind::installedNeedsRelaunch);
    m_model.cancelAction();
    EXPECT_EQ(m_dismissed, 1);
    EXPECT_EQ(m_relauncher.terminations, 1);

    // With true passed, the driver starts nothing itself, so the count of starts stays at 3.
    m_driver.showUpdateInstalledAndRelaunched(true, [&] { ++acknowledged; });
    EXPECT_EQ(m_relauncher.started.size(), 3);
    // The silent run's restart asks the new build to come quietly; the user's own retry does not.
    EXPECT_EQ(m_relauncher.arrivals,
              (QList<Arrival>{Arrival::asStarted, Arrival::quietly, Arrival::asStarted}));
}

// The install after the idle wait takes a while: a dictation begun meanwhile (or a sheet opened)
// ends before the restart, not with it.
TEST_F(MurloweUserDriverTest, ASilentRestartWaitsForWhatBeganDuringTheInstall)
{
    int acknowledged = 0;
    m_driver.beginSilentInstall();
    m_busy = true;
    m_driver.showUpdateInstalledAndRelaunched(false, [&] { ++acknowledged; });
    // The updater is acknowledged at once even though the restart is put off; only the restart
    // waits for the user.
    EXPECT_EQ(acknowledged, 1);
    // Three times the idle span of an install, to show that the wait has no limit after which it
    // restarts regardless.
    m_scheduler.advance(30);
    EXPECT_TRUE(m_relauncher.started.isEmpty()) << "the restart cut the dictation";
    EXPECT_EQ(m_relauncher.terminations, 0);

    m_busy = false;
    // A single idle poll is enough here, unlike the ten in a row needed before the install.
    m_scheduler.advance(MurloweUserDriver::kIdlePollIntervalSeconds);
    EXPECT_EQ(m_relauncher.started, QStringList{"/opt/m/current/bin/murlowe"});
    EXPECT_EQ(m_relauncher.arrivals, QList<Arrival>{Arrival::quietly});
    EXPECT_EQ(m_relauncher.terminations, 1);
    EXPECT_EQ(m_presented, 0);
}

// Dismissal clears the phase and the version, which belong to one update, but keeps the flag for
// running outside the applications folder, which belongs to the program.
TEST_F(MurloweUserDriverTest, DismissingTheInstallationResetsAndEndsTheSilentRun)
{
    m_driver.beginSilentInstall();
    m_model.setVersion(QStringLiteral("0.3"));
    m_driver.showReadyToInstallAndRelaunch(recordReply());
    m_driver.dismissUpdateInstallation();
    EXPECT_EQ(m_silentFinished, 1);
    EXPECT_EQ(m_model.phase().kind, Phase::Kind::idle);
    EXPECT_EQ(m_model.version(), std::nullopt);
    EXPECT_TRUE(m_model.runningOutsideApplications());
    EXPECT_EQ(m_dismissed, 1);
    // Far beyond the ten idle seconds, so a poll left running would have answered with install by
    // now.
    m_scheduler.advance(60);
    EXPECT_TRUE(m_replies.isEmpty());
}

// Abandoning acts according to the stage reached: a waiting reply is declined, an unpacking update
// is declined once it reports ready, and a download is cancelled through its own callback.
TEST_F(MurloweUserDriverTest, AbandoningAWaitingSilentInstallDeclinesIt)
{
    m_driver.beginSilentInstall();
    m_driver.showReadyToInstallAndRelaunch(recordReply());
    m_driver.abandonSilentInstall();
    EXPECT_EQ(m_replies, QList<Choice>{Choice::dismiss});
    // Shows that the idle wait went with the reply; otherwise an install would follow the
    // dismissal.
    m_scheduler.advance(60);
    EXPECT_EQ(m_replies.size(), 1);

    // While unpacking there is nothing to cancel: the ready report is declined when it comes.
    m_replies.clear();
    m_driver.beginSilentInstall();
    m_driver.showDownloadDidStartExtractingUpdate();
    m_driver.abandonSilentInstall();
    // The abandonment is remembered across the calls, so this reply is declined at once, without
    // an idle wait.
    m_driver.showReadyToInstallAndRelaunch(recordReply());
    EXPECT_EQ(m_replies, QList<Choice>{Choice::dismiss});

    // During the download the cycle is cancelled.
    int cancelled = 0;
    m_driver.beginSilentInstall();
    m_driver.showDownloadInitiated([&] { ++cancelled; });
    m_driver.abandonSilentInstall();
    EXPECT_EQ(cancelled, 1);
}

// Ending silent mode drops the waiting reply unanswered, whereas abandoning answers it with
// dismiss. Five idle seconds have passed, so the wait is stopped halfway.
TEST_F(MurloweUserDriverTest, EndingSilentModeStopsTheIdleWait)
{
    m_driver.beginSilentInstall();
    m_driver.showReadyToInstallAndRelaunch(recordReply());
    m_scheduler.advance(5);
    m_driver.endSilentInstall();
    EXPECT_EQ(m_silentFinished, 1);
    m_scheduler.advance(60);
    EXPECT_TRUE(m_replies.isEmpty());
    // The poll itself is gone from the scheduler, not merely without effect when it fires.
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

} // namespace
