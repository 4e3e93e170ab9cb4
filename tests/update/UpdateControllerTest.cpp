/*
 * Drives a whole UpdateController through real downloads and installs: a local server offers a
 * signed feed and archive, and a temporary installed copy at build 1 receives them. Tests publish
 * a build, make the controller, call start and then check by hand or let the silent run go on. Two
 * clocks are at work: network and unpacking need the event loop, through qWaitFor, while idle time
 * passes only when the manual scheduler is advanced. The outcome is read from the flow model, the
 * window, the log, the server's request counts and the recorded relaunches.
 */
#include "Murlowe/update/UpdateController.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WindowOpener.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "Murlowe/update/MurloweUserDriver.h"
#include "Murlowe/update/UpdateNotifier.h"
#include "Murlowe/update_views/UpdateWindowController.h"
#include "Murlowe/update_views/UpdateWindowView.h"
#include "RecordingRelauncher.h"
#include "UpdateFixture.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/PrivateSettings.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = UpdateFlowModel::Phase::Kind;
// Used both in the published entry and for the controller, because an entry for another
// architecture would not be offered.
const QString kArch = QStringLiteral("x86_64");

class UpdateControllerTest : public ::testing::Test, protected PrivateSettings {
protected:
    void SetUp() override
    {
        // Some checks compare with literal English text, so the language must not depend on the
        // machine.
        LocalizationCenter::shared().setLanguage(AppLanguage::En);
        ASSERT_TRUE(m_copy.isValid());
    }

    // Serves the archive and a feed signed with this fixture's key. The shown version is 0.2
    // whatever the build: the build number decides whether it is an update, so 2 is newer than the
    // installed 1 and 1 is not. To be called before the controller starts, as that already reads
    // the feed.
    void publish(qint64 build)
    {
        m_server.serve(QStringLiteral("murlowe.tar.gz"), {m_archive});
        m_server.serve(QStringLiteral("feed.json"),
                       {feedJson({m_keys.release({.version = QStringLiteral("0.2"),
                                                  .build = build,
                                                  .architecture = kArch,
                                                  .url = QStringLiteral("murlowe.tar.gz"),
                                                  .notes = QStringLiteral("<ul><li>Faster start</li></ul>")},
                                                 m_archive)})});
    }

    // Builds the controller under test and replaces an earlier one. Without a feed argument, a
    // copy with a layout gets the local server's feed, and one without a layout keeps an empty
    // address, as in a build that has no feed.
    UpdateController& make(std::optional<InstallLayout> layout, QUrl feed = {})
    {
        if (feed.isEmpty() && layout)
            feed = m_server.baseUrl().resolved(QUrl(QStringLiteral("feed.json")));
        // Forgets the earlier controller's window, which must not be used once that controller is
        // replaced.
        m_window = nullptr;
        m_controller = std::make_unique<UpdateController>(UpdateController::Services{
            .settings = m_settings,
            .toasts = m_toasts,
            .scheduler = m_scheduler,
            .notifier = m_notifier,
            .relauncher = m_relauncher,
            .makeWindow =
                [this](UpdateFlowModel& model) {
                    // Ownership goes to the controller; the fixture keeps a plain pointer so that
                    // tests can reach the window.
                    auto made = std::make_unique<UpdateWindowController>(model);
                    m_window = made.get();
                    return made;
                },
            .dictationBusy = [this] { return m_dictating; },
            .unsavedInputOpen = [this] { return m_unsavedInput(); },
            .feedUrl = feed,
            .publicKey = QString::fromLatin1(m_keys.publicKey.toBase64()),
            .installLayout = std::move(layout),
            .currentBuild = 1,
            .architecture = kArch,
            .homePath = m_copy.layout().root,
        });
        return *m_controller;
    }

    Kind phase() const { return m_controller->flowModel().phase().kind; }
    // Runs the event loop until the phase is reached, for at most 10 seconds. A phase that comes
    // and goes between two looks can be missed, so tests wait for phases that stay.
    bool waitForPhase(Kind kind)
    {
        return QTest::qWaitFor([&] { return phase() == kind; }, 10'000);
    }
    // A silent run got its ready report: the model holds the install answer, the window is not shown.
    bool waitForSilentReady()
    {
        return QTest::qWaitFor([&] { return bool(m_controller->flowModel().installAction); }, 10'000);
    }
    // The window is made on demand, so both the controller's and the fixture's pointer may still
    // be null.
    bool windowShown() const { return m_controller->windowController() && window() && window()->isVisible(); }
    UpdateWindowView* window() const { return m_window ? m_window->window() : nullptr; }
    // With no bus to send to, an attempted notice shows up as this line about its failure, and
    // that line serves as the sign that one was asked for.
    bool noticeAttempted() const
    {
        return std::ranges::any_of(m_log.lines(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Murlowe: не удалось показать уведомление об обновлении"));
        });
    }
    // A silent run's new build comes quietly; one the user installed comes as any start does.
    void expectRelaunchedIntoBuild2(UpdateRelauncher::Arrival arrival)
    {
        // The link must already point to build 2, the program must be started through the link's
        // path, and both the start and the end of the old program must have happened exactly once.
        EXPECT_EQ(m_copy.currentTarget(), QStringLiteral("versions/2"));
        EXPECT_EQ(m_relauncher.started, QStringList{m_copy.layout().currentProgram()});
        EXPECT_EQ(m_relauncher.arrivals, QList<UpdateRelauncher::Arrival>{arrival});
        EXPECT_EQ(m_relauncher.terminations, 1);
    }

    // Declaration order matters: members are destroyed in reverse, so the services handed to the
    // controller by reference outlive it. The toasts likewise need the scheduler before them, and
    // the notifier needs the window opener.
    ManualScheduler m_scheduler;
    ToastCenter m_toasts{m_scheduler};
    WindowOpener m_windows;
    // No notification server on this connection: notices fail quietly into the log.
    UpdateNotifier m_notifier{{m_defaults, m_windows, QDBusConnection(QStringLiteral("no-bus"))}};
    RecordingRelauncher m_relauncher;
    SigningKeys m_keys = SigningKeys::generate();
    QByteArray m_archive = programArchive(QStringLiteral("two"));
    InstalledCopy m_copy;
    LoopbackFileServer m_server;
    std::unique_ptr<UpdateController> m_controller;
    UpdateWindowController* m_window = nullptr; // made by the controller
    bool m_dictating = false;
    bool m_unsavedSheet = false;
    // Answers from the plain flag unless a test puts the program's real check in its place.
    std::function<bool()> m_unsavedInput = [this] { return m_unsavedSheet; };
    LogCapture m_log;
};

TEST_F(UpdateControllerTest, WithoutUpdaterAManualCheckSaysSoInsteadOfUpToDate)
{
    // Each row pairs a layout with the reason expected for it; none stands for a build that has no
    // installed copy to update.
    const QList<std::pair<std::optional<InstallLayout>, QString>> cases = {
        {std::nullopt, QStringLiteral("update.unavailable.build")}, // no feed in this build
        {InstallLayout{QStringLiteral("/usr/lib/murlowe"), QStringLiteral("murlowe")},
         QStringLiteral("update.unavailable.package_manager")}, // not writable by the user
    };
    for (const auto& [layout, key] : cases) {
        UpdateController& controller =
            make(layout, layout ? QUrl(QStringLiteral("https://updates.example/feed.json")) : QUrl());
        // The silent check must be harmless here too, and the manual one must answer with a toast
        // and not open a window.
        controller.start();
        controller.checkSilently();
        controller.checkForUpdatesManually();
        ASSERT_TRUE(m_toasts.current());
        EXPECT_EQ(m_toasts.current()->message, L(key));
        // The settings page says the same where automatic updates are switched.
        EXPECT_EQ(controller.whyNotSelfUpdating(), L(key));
        EXPECT_EQ(controller.windowController(), nullptr);
        EXPECT_EQ(m_server.requestCount(QStringLiteral("feed.json")), 0);
    }
    // A start that fails names its reason.
    make(m_copy.layout(), QUrl(QStringLiteral("http://updates.example/feed.json"))).start();
    // The specific reason, here the feed address, is placed inside the general message.
    m_controller->checkForUpdatesManually();
    EXPECT_EQ(m_toasts.current()->message, L("update.unavailable.failed", L("update.error.feed_address")));
}

// The preview fills the window with sample data through the real flow model, so it can be opened
// in builds that cannot update themselves.
TEST_F(UpdateControllerTest, PreviewWorksWithoutUpdater)
{
    UpdateController& controller = make(std::nullopt);
    controller.start();
    controller.presentInstallWindowPreview();
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(phase(), Kind::readyToInstall);
    EXPECT_EQ(controller.flowModel().version(), QStringLiteral("0.2"));
    // The sample notes are in the interface language.
    EXPECT_EQ(controller.flowModel().releaseNotes(),
              (QStringList{L("update.preview.note.start"), L("update.preview.note.hotkey"),
                           L("update.preview.note.interface")}));
    EXPECT_EQ(controller.flowModel().releaseNotes().value(0), QStringLiteral("Starts faster"));
    // In the preview the button leaves just a log line; nothing is installed or started.
    window()->primaryButton()->click();
    EXPECT_TRUE(m_log.lines().contains(QStringLiteral("Murlowe: [preview] install tapped")));
    EXPECT_TRUE(m_relauncher.started.isEmpty());
}

TEST_F(UpdateControllerTest, WithAutomaticUpdatesOffTheStartOnlyProbesThenAManualCheckInstalls)
{
    // Set before start, which decides from it between a probe and a silent install.
    m_settings.setAutoInstallUpdates(false);
    publish(2);
    UpdateController& controller = make(m_copy.layout());
    // Both spies are attached before start, because a signal sent during that call would otherwise
    // be missed.
    QSignalSpy availability(&controller, &UpdateControlling::availabilityChanged);
    QSignalSpy selfUpdating(&controller, &UpdateControlling::selfUpdatingChanged);
    controller.start();
    controller.start(); // once only
    // Two calls to start, one signal: the second call has no effect.
    EXPECT_EQ(selfUpdating.count(), 1);
    EXPECT_EQ(controller.whyNotSelfUpdating(), std::nullopt);
    ASSERT_TRUE(availability.wait(10'000));
    EXPECT_TRUE(controller.updateAvailable());
    EXPECT_EQ(controller.latestVersionString(), QStringLiteral("0.2"));
    // The probe reads the feed but leaves the archive alone. The single feed request also shows
    // that the second start did not probe again.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe.tar.gz")), 0);
    EXPECT_EQ(m_server.requestCount(QStringLiteral("feed.json")), 1);
    EXPECT_FALSE(windowShown());
    EXPECT_TRUE(m_log.lines().contains(QStringLiteral("Murlowe: доступно обновление — 0.2")));
    // The notice was asked for (this bus has no server to show it).
    EXPECT_TRUE(QTest::qWaitFor([&] { return noticeAttempted(); }, 10'000));

    // The probe downloaded nothing, so the manual check has to go through the feed and the archive
    // before it can offer the install.
    controller.checkForUpdatesManually();
    EXPECT_TRUE(windowShown());
    ASSERT_TRUE(waitForPhase(Kind::readyToInstall));
    EXPECT_EQ(controller.flowModel().releaseNotes(), QStringList{QStringLiteral("Faster start")});
    EXPECT_TRUE(m_relauncher.started.isEmpty());

    QWidget* shown = window();
    // Return should be enough to accept the offer. Qt ties shortcuts to the active window, so the
    // window is activated before the key is sent.
    shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_relauncher.started.isEmpty(); }, 10'000));
    expectRelaunchedIntoBuild2(UpdateRelauncher::Arrival::asStarted);
}

// Closing the window while it checks only hides it: the check, the download and the unpacking go
// on, and the window comes back with the offer to install.
TEST_F(UpdateControllerTest, ClosingTheWindowWhileCheckingLetsTheFlowGoOn)
{
    m_settings.setAutoInstallUpdates(false);
    publish(2);
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    controller.checkForUpdatesManually();
    // No event loop has run since the check was asked for, so the phase must change within the
    // call and the window is closed while the answer is still out.
    ASSERT_EQ(phase(), Kind::checking);
    ASSERT_TRUE(windowShown());
    window()->close();
    EXPECT_FALSE(windowShown());

    ASSERT_TRUE(waitForPhase(Kind::readyToInstall)) << int(phase());
    EXPECT_TRUE(windowShown());
    // One request shows that the first download was carried through and not begun again after the
    // window was closed.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe.tar.gz")), 1);
    EXPECT_TRUE(m_relauncher.started.isEmpty());
}

TEST_F(UpdateControllerTest, SameBuildGivesNoUpdateInTheWindow)
{
    m_settings.setAutoInstallUpdates(false);
    // The published build equals the installed 1, and an update must be higher, although the
    // version text says 0.2.
    publish(1);
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    controller.checkForUpdatesManually();
    ASSERT_TRUE(waitForPhase(Kind::upToDate));
    EXPECT_FALSE(controller.updateAvailable());
    EXPECT_TRUE(windowShown());
    // Closing the window acknowledges: the next check starts afresh.
    window()->close();
    EXPECT_FALSE(windowShown());
    // The third feed request proves that a new check ran: one came from the probe at start, one
    // from the first manual check and one from this. Had closing the window not acknowledged the
    // result, the count would stay at 2.
    controller.checkForUpdatesManually();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_server.requestCount(QStringLiteral("feed.json")) == 3; }, 10'000));
}

TEST_F(UpdateControllerTest, SilentInstallWaitsForIdleDictationAndNoUnsavedSheet)
{
    publish(2);
    // Open before the start, so the silent run finds it when the update becomes ready.
    m_unsavedSheet = true;
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    // True as soon as start returns, before anything has been downloaded.
    EXPECT_TRUE(controller.silentInstallInProgress());
    ASSERT_TRUE(waitForSilentReady());
    EXPECT_FALSE(windowShown());
    controller.checkSilently(); // dropped: a run is under way
    // Three times the needed idle time, none of which counts while the sheet is open.
    m_scheduler.advance(30);
    EXPECT_TRUE(m_relauncher.started.isEmpty());

    m_unsavedSheet = false;
    // The idle time begins anew once the sheet is closed: 9 seconds are not enough, and the tenth
    // starts the install. The earlier 30 are not credited.
    m_scheduler.advance(9);
    EXPECT_TRUE(m_relauncher.started.isEmpty());
    m_scheduler.advance(1);
    // The scheduler only triggers the install; the work itself takes real time and needs the event
    // loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_relauncher.started.isEmpty(); }, 10'000));
    expectRelaunchedIntoBuild2(UpdateRelauncher::Arrival::quietly);
    EXPECT_FALSE(windowShown());
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe.tar.gz")), 1);
    EXPECT_TRUE(controller.updateAvailable());
    EXPECT_FALSE(noticeAttempted()); // automatic updates announce nothing
}

// A correction typed into the history is in no modal window, yet a restart would lose it.
TEST_F(UpdateControllerTest, SilentInstallWaitsWhileAHistoryEditHoldsUnsavedText)
{
    publish(2);
    // Uses the program's real check, so the card has to register its draft there for the install
    // to wait.
    m_unsavedInput = &UnsavedInput::isOpen;
    FakeClipboard clipboard;
    QStringList saved;
    EntryCard card(
        {.date = QDateTime::currentDateTime(), .text = QStringLiteral("meet on monday")},
        {.onDelete = {}, .onSaveEdit = [&](const HistoryEntry&, const QString& text) { saved << text; }},
        clipboard, [] { return QDateTime::currentDateTime(); });
    // Opening the editor alone must not hold an update back; the draft has to differ from the
    // stored text.
    card.beginEdit();
    EXPECT_FALSE(UnsavedInput::isOpen()) << "an editor still showing the stored text holds nothing";
    card.setDraft(QStringLiteral("meet on tuesday"));

    UpdateController& controller = make(m_copy.layout());
    controller.start();
    ASSERT_TRUE(waitForSilentReady());
    // Remembered to show that the phase does not move, whichever one the silent wait uses.
    const Kind waiting = phase();
    m_scheduler.advance(30);
    EXPECT_EQ(phase(), waiting) << "installing over the unsaved edit";
    EXPECT_TRUE(m_relauncher.started.isEmpty());

    // Saving stores the draft and releases the hold, after which the full 10 idle seconds are
    // needed.
    card.saveEdit();
    EXPECT_EQ(saved, QStringList{"meet on tuesday"});
    m_scheduler.advance(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_relauncher.started.isEmpty(); }, 10'000));
    expectRelaunchedIntoBuild2(UpdateRelauncher::Arrival::quietly);
}

// The idle decision comes before the install, which takes a while: a dictation begun in between
// keeps the program until it has ended.
TEST_F(UpdateControllerTest, ADictationBegunWhileTheUpdateInstallsEndsBeforeTheRestart)
{
    publish(2);
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    ASSERT_TRUE(waitForSilentReady());
    // Exactly the required idle time, so the install begins on the last second and is still
    // running when the dictation starts.
    m_scheduler.advance(MurloweUserDriver::kRequiredIdleSeconds);
    EXPECT_EQ(phase(), Kind::installing);
    m_dictating = true;
    // The log line marks the point where the new build is in place and only the restart is left,
    // which the dictation must hold back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_log.lines().contains(QStringLiteral("Murlowe: обновление установлено — 0.2")); },
        10'000));
    m_scheduler.advance(30);
    EXPECT_TRUE(m_relauncher.started.isEmpty()) << "the restart cut the dictation";
    EXPECT_EQ(m_relauncher.terminations, 0);

    m_dictating = false;
    // One second is enough here: the restart waits for the dictation to end and not for a new idle
    // period. It happens within this step, as no event loop runs before the check.
    m_scheduler.advance(1);
    expectRelaunchedIntoBuild2(UpdateRelauncher::Arrival::quietly);
    EXPECT_FALSE(windowShown());
}

TEST_F(UpdateControllerTest, ManualCheckDuringTheSilentWaitShowsTheSameDownload)
{
    publish(2);
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    ASSERT_TRUE(waitForSilentReady());

    // Takes over the waiting update: the run stops being silent and its ready report is shown in
    // the window. The request counts below stay at 1 because nothing is fetched again.
    controller.checkForUpdatesManually();
    EXPECT_FALSE(controller.silentInstallInProgress());
    EXPECT_EQ(phase(), Kind::readyToInstall);
    EXPECT_TRUE(windowShown());
    // Six times the idle limit; once the run is the user's, idleness no longer installs it.
    m_scheduler.advance(60);
    EXPECT_TRUE(m_relauncher.started.isEmpty()); // the silent wait is over
    EXPECT_EQ(m_server.requestCount(QStringLiteral("feed.json")), 1);
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe.tar.gz")), 1);

    // Closing the window is not "later": the offer stays, and the next check shows it again
    // without fetching anything.
    window()->close();
    EXPECT_FALSE(windowShown());
    EXPECT_EQ(phase(), Kind::readyToInstall);
    controller.checkForUpdatesManually();
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(phase(), Kind::readyToInstall);
    EXPECT_EQ(m_server.requestCount(QStringLiteral("murlowe.tar.gz")), 1);

    // "Later" gives the download up.
    QAbstractButton* later = nullptr;
    // Found by its visible text, since the window may also hold buttons that are hidden in this
    // phase.
    for (QAbstractButton* button : window()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == L("update.later"))
            later = button;
    ASSERT_TRUE(later);
    later->click();
    // Declining returns the model to idle, leaves build 1 current and clears the unpacked files
    // away, so a later check would start over.
    EXPECT_EQ(phase(), Kind::idle);
    EXPECT_EQ(m_copy.currentTarget(), QStringLiteral("versions/1"));
    EXPECT_EQ(m_copy.stagingEntries(), QStringList());
}

TEST_F(UpdateControllerTest, TurningAutomaticUpdatesOffStopsAWaitingSilentInstall)
{
    publish(2);
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    ASSERT_TRUE(waitForSilentReady());
    // The setting is stored first and the controller told after, so both agree when it stops the
    // run.
    m_settings.setAutoInstallUpdates(false);
    controller.setAutoInstall(false);
    EXPECT_FALSE(controller.silentInstallInProgress());
    // Well past the idle limit, to show that the stopped run left no timer behind that could still
    // install.
    m_scheduler.advance(60);
    EXPECT_TRUE(m_relauncher.started.isEmpty());
    // Build 2 had been downloaded and unpacked but never put among the builds, and stopping the
    // run removes the staged files as well.
    EXPECT_EQ(m_copy.builds(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(m_copy.stagingEntries(), QStringList());
    EXPECT_FALSE(windowShown());
}

TEST_F(UpdateControllerTest, FailedSilentRunIsLoggedAndShowsNothing)
{
    publish(2);
    // Replaces the archive published just before with its first 100 bytes, while the feed still
    // describes the whole one, so the download cannot match its entry.
    m_server.serve(QStringLiteral("murlowe.tar.gz"), {m_archive.left(100), 200, false});
    UpdateController& controller = make(m_copy.layout());
    controller.start();
    // The end of the run is the signal to wait for, because a silent failure opens no window and
    // shows no phase to the user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.silentInstallInProgress(); }, 10'000));
    EXPECT_FALSE(windowShown());
    EXPECT_TRUE(std::ranges::any_of(m_log.lines(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Murlowe: тихая авто-установка не удалась — "));
    }));
    // The failed download must leave the installed copy as it was, with build 1 alone.
    EXPECT_EQ(m_copy.builds(), QStringList{QStringLiteral("1")});
}

} // namespace
