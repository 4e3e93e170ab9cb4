/*
 * Drives the overlay controller with a recording panel, a manual scheduler and a screen layout
 * held by the fixture, so timing and placement are exact and no window appears. A test calls show,
 * hide or a flash, or emits a session event, moves the clock, and then compares the state, the
 * panel's counters and the log text. The counters live outside the panel and add up over rebuilds.
 * The tests cover flashes replaced by later calls, the watchdog, rebuilding after changes around
 * it, and the choice of screen.
 */
#include "Murlowe/dictation/OverlayController.h"

#include "Murlowe/platform/SessionEvents.h"
#include "tests/support/ManualScheduler.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Records what the controller asks of its window; its visibility is the test's to set.
struct PanelRecord {
    int made = 0;
    int frontOrders = 0;
    int outOrders = 0;
    int styleReasserts = 0;
    // Stays (-1,-1) until the panel is moved, which is how the case without a screen is
    // recognised.
    QPoint topLeft{-1, -1};
    bool onscreen = true;
};

class RecordingPanel final : public OverlayPanel {
public:
    // Each panel writes to the same record, so the counts go on after the controller replaces its
    // panel.
    explicit RecordingPanel(PanelRecord& record) : m_record(record) { ++m_record.made; }
    void reassertStyle() override { ++m_record.styleReasserts; }
    void moveTo(QPoint topLeft) override { m_record.topLeft = topLeft; }
    void orderFront() override { ++m_record.frontOrders; }
    void orderOut() override { ++m_record.outOrders; }
    bool isOnscreen() const override { return m_record.onscreen; }

private:
    PanelRecord& m_record;
};

// One screen with 40 pixels at the bottom kept out of the available area, then the pointer
// position and the index of the primary screen.
const ScreenLayout kOneScreen{{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}}, QPoint(100, 100), 0};

class OverlayControllerTest : public ::testing::Test {
protected:
    OverlayControllerTest()
    {
        auto events = std::make_unique<SessionEvents>();
        // The controller takes ownership just below; this plain pointer lets tests emit events and
        // is usable only as long as the controller lives.
        m_events = events.get();
        // The layout is read through a function at the time of use, so a test can change m_layout
        // after the controller is built.
        m_controller = std::make_unique<OverlayController>(OverlayController::Dependencies{
            .scheduler = m_scheduler,
            .makePanel = [this](OverlayController&) { return std::make_unique<RecordingPanel>(m_panel); },
            .screens = [this] { return m_layout; },
            .sessionEvents = std::move(events),
            .logPath = m_logFolder.filePath(QStringLiteral("overlay.log")),
        });
    }

    // The messages of overlay.log, without their time stamps.
    QStringList logMessages() const
    {
        QFile file(m_logFolder.filePath(QStringLiteral("overlay.log")));
        // A log that does not exist reads as no messages, which the tests use to show that nothing
        // was written.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression stamp(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} overlay: (.*)$)"));
        QStringList messages;
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto match = stamp.match(line);
            // A line without the expected stamp is kept under a prefix, so it breaks the
            // comparison instead of vanishing.
            messages << (match.hasMatch() ? match.captured(1) : QStringLiteral("UNSTAMPED: ") + line);
        }
        return messages;
    }

    QTemporaryDir m_logFolder;
    ManualScheduler m_scheduler;
    PanelRecord m_panel;
    ScreenLayout m_layout = kOneScreen;
    SessionEvents* m_events = nullptr;
    // Declared last so that it goes first, before the scheduler, the panel record and the log
    // folder it works with.
    std::unique_ptr<OverlayController> m_controller;
};

TEST_F(OverlayControllerTest, ShowIdleIsHideAndHideBeforeAnyShowMakesNoPanel)
{
    // With no panel yet this still writes "hide" to the log, the first message expected below.
    m_controller->hide();
    EXPECT_EQ(m_panel.made, 0);
    EXPECT_EQ(m_controller->state(), DictationState::Idle);

    m_controller->show(DictationState::Recording);
    m_controller->show(DictationState::Idle);
    EXPECT_EQ(m_controller->state(), DictationState::Idle);
    // The first hide had no panel to take down, so only the second one counts.
    EXPECT_EQ(m_panel.outOrders, 1);
    EXPECT_EQ(m_scheduler.pendingCount(), 0) << "the watchdog must stop";
    EXPECT_EQ(logMessages(),
              (QStringList{QStringLiteral("hide"), QStringLiteral("show recording screen=1920x1080@(0,0)"),
                           QStringLiteral("hide")}));
}

TEST_F(OverlayControllerTest, EveryWriteOfTheStateIsAnnouncedAndThePanelIsReused)
{
    QSignalSpy changes(m_controller.get(), &OverlayController::stateChanged);
    m_controller->show(DictationState::Recording);
    m_controller->show(DictationState::Recording);
    // Announced twice although the state did not change: listeners must cope with repeats.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(m_panel.made, 1);
    EXPECT_EQ(m_panel.frontOrders, 2);
    EXPECT_EQ(m_scheduler.pendingCount(), 1) << "one watchdog, not two";
    EXPECT_EQ(logMessages().count(QStringLiteral("show recording screen=1920x1080@(0,0)")), 2);
}

TEST_F(OverlayControllerTest, EachFlashShowsItsStateForItsDefaultDurationThenHides)
{
    struct Flash {
        void (*start)(OverlayController&);
        DictationState shown;
        double seconds;
    };
    // The functions call each flash without a duration, so the defaults themselves are under test.
    const Flash flashes[] = {
        {[](OverlayController& c) { c.flashNotSignedIn(); }, DictationState::NotSignedIn, 2.4},
        {[](OverlayController& c) { c.flashMicBusy(); }, DictationState::MicBusy, 2.8},
        {[](OverlayController& c) { c.flashMicBlocked(); }, DictationState::MicBlocked, 1.6},
        {[](OverlayController& c) { c.flashModelMissing(); }, DictationState::ModelMissing, 3.2},
        {[](OverlayController& c) { c.flashOnClipboard(PasteOutcome::noWayToPaste); },
         DictationState::OnClipboard, 4},
    };
    for (const Flash& flash : flashes) {
        flash.start(*m_controller);
        // Looks 0.01 s on either side of the limit: a flash of 2.4 s still shows at 2.39 and is
        // gone at 2.41.
        m_scheduler.advance(flash.seconds - 0.01);
        EXPECT_EQ(m_controller->state(), flash.shown) << flash.seconds;
        m_scheduler.advance(0.02);
        EXPECT_EQ(m_controller->state(), DictationState::Idle) << flash.seconds;
        // Both the flash's hide and the watchdog must be finished.
        EXPECT_EQ(m_scheduler.pendingCount(), 0) << flash.seconds;
    }
}

TEST_F(OverlayControllerTest, ALaterShowOrFlashCancelsTheEarlierFlashesHide)
{
    m_controller->flashMicBlocked();
    m_scheduler.advance(0.5);
    m_controller->show(DictationState::Recording);
    // The blocked flash would have hidden at 1.6 s; the clock is now at 5.5 s.
    m_scheduler.advance(5);
    EXPECT_EQ(m_controller->state(), DictationState::Recording);

    m_controller->hide();
    m_controller->flashMicBusy();
    m_scheduler.advance(1);
    m_controller->flashMicBusy();
    // Counted from the first flash this is 3.79 s, past its end at 2.8. The second began at 1 s
    // and ends at 3.8, so the next step of 0.02 s passes it.
    m_scheduler.advance(2.79);
    EXPECT_EQ(m_controller->state(), DictationState::MicBusy) << "the first flash's hide must not run";
    m_scheduler.advance(0.02);
    EXPECT_EQ(m_controller->state(), DictationState::Idle);
}

TEST_F(OverlayControllerTest, DemoRestartedOneSecondLaterRunsOnlyTheSecondSchedule)
{
    QList<DictationState> seen;
    QObject::connect(m_controller.get(), &OverlayController::stateChanged,
                     [&seen](DictationState state) { seen << state; });
    m_controller->runDemo();
    m_scheduler.advance(1);
    m_controller->runDemo();
    // The demo turns to transcribing 2.0 s after its start and to idle at 3.6 s. The clock is at
    // 2.99 s, where the first run would already have changed, but the second run is only 1.99 s
    // old.
    m_scheduler.advance(1.99);
    EXPECT_EQ(m_controller->state(), DictationState::Recording) << "2.0 s after the first call";
    m_scheduler.advance(0.02);
    EXPECT_EQ(m_controller->state(), DictationState::Transcribing);
    m_scheduler.advance(1.58);
    EXPECT_EQ(m_controller->state(), DictationState::Transcribing) << "3.6 s after the first call";
    m_scheduler.advance(0.02);
    EXPECT_EQ(m_controller->state(), DictationState::Idle);
    // Each start announces Recording; after that only the second run's steps follow, once each.
    EXPECT_EQ(seen, (QList<DictationState>{DictationState::Recording, DictationState::Recording,
                                           DictationState::Transcribing, DictationState::Idle}));
}

TEST_F(OverlayControllerTest, WatchdogRebuildsOnlyAfterThreeMissedTicksInARow)
{
    m_controller->show(DictationState::Recording);
    const int frontAfterShow = m_panel.frontOrders;
    m_panel.onscreen = false;
    // Two ticks, one per second, find the panel missing.
    m_scheduler.advance(2);
    m_panel.onscreen = true;
    m_scheduler.advance(1);
    EXPECT_EQ(m_panel.made, 1) << "visible again on the third tick: no rebuild";
    EXPECT_EQ(m_panel.frontOrders, frontAfterShow + 3) << "brought to the front on every tick";
    // One style call comes from show, and one from each of the three ticks.
    EXPECT_EQ(m_panel.styleReasserts, 1 + 3);

    m_panel.onscreen = false;
    // Three misses in a row without a visible tick between them reach the limit.
    m_scheduler.advance(3);
    EXPECT_EQ(m_panel.made, 2);
    EXPECT_EQ(m_panel.outOrders, 1) << "the old panel is taken down";
    EXPECT_EQ(logMessages().last(),
              QStringLiteral("watchdog: панель не на экране 3с — пересоздаю screen=1920x1080@(0,0)"));
    // The shared record still says offscreen, so the new panel is missed too, but two misses are
    // below the limit of three.
    m_scheduler.advance(2);
    EXPECT_EQ(m_panel.made, 2) << "the streak starts again from 0";

    m_controller->hide();
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

TEST_F(OverlayControllerTest, EnvironmentChangesRebuildOnlyWhileShown)
{
    // With no indicator up, the events neither create a panel nor write to the log.
    emit m_events->screensChanged();
    emit m_events->woke();
    emit m_events->desktopSwitched();
    EXPECT_EQ(m_panel.made, 0);
    EXPECT_TRUE(logMessages().isEmpty());

    m_controller->show(DictationState::Transcribing);
    // Each event is paired with the reason that the log gives for it.
    const QList<std::pair<std::function<void()>, QString>> events = {
        {[this] { emit m_events->screensChanged(); }, QStringLiteral("screen-params")},
        {[this] { emit m_events->woke(); }, QStringLiteral("wake")},
        {[this] { emit m_events->desktopSwitched(); }, QStringLiteral("space-change")},
    };
    for (const auto& [announce, reason] : events) {
        // Counts are taken before each event, so that each one must cause exactly one rebuild and
        // one order to the front.
        const int made = m_panel.made;
        const int front = m_panel.frontOrders;
        announce();
        EXPECT_EQ(m_panel.made, made + 1) << reason.toStdString();
        EXPECT_EQ(m_panel.frontOrders, front + 1) << reason.toStdString();
        EXPECT_EQ(logMessages().last(), QStringLiteral("окружение изменилось (") + reason +
                                            QStringLiteral(") — пересобираю и пере-показываю значок"));
    }
}

TEST_F(OverlayControllerTest, DeletedLogFileIsStartedAgainWithTheNextLine)
{
    m_controller->show(DictationState::Recording);
    // The next line must create the file anew. A log that went on writing to the removed file
    // would leave nothing to read here.
    QFile::remove(m_logFolder.filePath(QStringLiteral("overlay.log")));
    m_controller->hide();
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("hide")});
}

struct PlacementCase {
    const char* name;
    ScreenLayout layout;
    QPoint topLeft;
    // The chosen screen as the log writes it: size, then origin, or "none".
    const char* description;
};

// Adds only the parameter interface, because the fixture already derives from testing::Test and a
// second such base would make it ambiguous.
class PlacementTest : public OverlayControllerTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, BottomCentreOfTheScreenUnderThePointer)
{
    m_layout = GetParam().layout;
    m_controller->show(DictationState::Recording);
    EXPECT_EQ(m_panel.topLeft, GetParam().topLeft);
    EXPECT_EQ(logMessages().last(),
              QStringLiteral("show recording screen=") + QLatin1String(GetParam().description));
}

// The available area starts at y 30 but still ends at 1080, so the top is 1080 − 32 − 120 = 928
// and the left edge 960 − 100 = 860.
const ScreenLayout::Screen kLeft{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)};
const ScreenLayout::Screen kRight{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)};

// The screen holding the pointer wins over the primary one. With the pointer outside both, the
// primary index decides, and -1 falls back to the first screen. With no screen at all the panel is
// not moved. The case names become test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(
        // 984 − 32 − 120 = 832; 1920 + 640 − 100 = 2460
        PlacementCase{"pointerOnSecond",
                      {{kLeft, kRight}, QPoint(2000, 500), 0},
                      QPoint(2460, 832),
                      "1280x1024@(1920,0)"},
        PlacementCase{
            "pointerOnFirst", {{kLeft, kRight}, QPoint(10, 10), 1}, QPoint(860, 928), "1920x1080@(0,0)"},
        PlacementCase{"pointerOutsideUsesPrimary",
                      {{kLeft, kRight}, QPoint(-50, -50), 1},
                      QPoint(2460, 832),
                      "1280x1024@(1920,0)"},
        PlacementCase{"noPrimaryUsesFirst",
                      {{kLeft, kRight}, QPoint(-50, -50), -1},
                      QPoint(860, 928),
                      "1920x1080@(0,0)"},
        PlacementCase{"noScreenLeavesThePanel", {{}, QPoint(0, 0), -1}, QPoint(-1, -1), "none"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
