/*
 * Runs PermissionsMonitor against scripted grants and a clock that the test advances by hand, so
 * polling costs no real time. A monitor reads the microphone when it is made, when it starts and
 * at each tick, and the tests count the signals, readings, pending timers and relaunches that
 * follow. Monitors share one process-wide flag for a denial in this session: a refusal read from
 * start() onwards sets it, and a grant clears it. If the flag was set and auto-relaunch is on,
 * that grant also relaunches. The flag outlives the monitor that set it.
 */
#include "Murlowe/base/PermissionsMonitor.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedGrants.h"

#include <QSignalSpy>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using P = PermissionState;

// Three letters share the denied state and differ only in the issue, which decides what a later
// grant does: after d it can relaunch, after s or f it does not. A letter without a case, u among
// them, reads as undetermined with no issue.
PermissionReading reading(char code)
{
    switch (code) {
    case 'g':
        return {PermissionState::granted, PermissionIssue::none};
    case 'd':
        return {PermissionState::denied, PermissionIssue::captureRefused};
    case 'n':
        return {PermissionState::undetermined, PermissionIssue::noInputDevice};
    case 's':
        return {PermissionState::denied, PermissionIssue::noSoundServer};
    case 'f':
        return {PermissionState::denied, PermissionIssue::captureFailed};
    default:
        return {PermissionState::undetermined, PermissionIssue::none};
    }
}

class PermissionsMonitorTest : public testing::Test {
protected:
    // The denial flag is static, so one left set by an earlier test would arm a relaunch here. The
    // destructor clears it again for tests outside this fixture.
    PermissionsMonitorTest() { Permissions::setMicDeniedThisSession(false); }
    ~PermissionsMonitorTest() override { Permissions::setMicDeniedThisSession(false); }

    // The microphone reads `script` one letter per reading (g granted, d denied, u undetermined,
    // n no input device, s no sound server, f a stream that failed without a refusal): the first at
    // construction, the rest at start and at each tick.
    std::unique_ptr<PermissionsMonitor> monitorReading(const char* script)
    {
        for (const char* code = script; *code; ++code)
            m_desktop.micQueue.push_back(reading(*code));
        // The last letter is also the standing reading, used once the queue has run out. The
        // script needs at least one letter, because back() has nothing to return from an empty
        // queue.
        m_desktop.mic = m_desktop.micQueue.back();
        return std::make_unique<PermissionsMonitor>(m_desktop.monitorServices(m_scheduler));
    }

    // Monitors made in a test body are destroyed before these members, so the scheduler and the
    // grants outlive them.
    ManualScheduler m_scheduler;
    ScriptedGrants m_desktop;
};

// One script with its expected counts. The spies attach after construction, so the first letter is
// only the baseline for the changes. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits.
struct MicScript {
    const char* name;
    const char* readings;
    bool autoRelaunch;
    int micChanges;
    int relaunches;
};

class MicScripts : public PermissionsMonitorTest, public testing::WithParamInterface<MicScript> {};

TEST_P(MicScripts, PublishEachChangeOnceAndRelaunchOnlyAfterADenial)
{
    const MicScript& script = GetParam();
    auto monitor = monitorReading(script.readings);
    // Set before start(), because the reading taken inside start() can already relaunch.
    monitor->setAutoRelaunchOnMicUnblock(script.autoRelaunch);
    QSignalSpy micChanged(monitor.get(), &PermissionsMonitor::micChanged);
    QSignalSpy axChanged(monitor.get(), &PermissionsMonitor::axChanged);
    monitor->start();
    // Construction and start() use the first two letters, so counting begins at 2: "ggdg" gets two
    // ticks and "dg" gets none.
    for (std::size_t tick = 2; tick < std::strlen(script.readings); ++tick)
        m_scheduler.advance(PermissionsMonitor::kDefaultIntervalSeconds);

    EXPECT_EQ(micChanged.count(), script.micChanges);
    EXPECT_EQ(axChanged.count(), 0);
    EXPECT_EQ(m_desktop.relaunches, script.relaunches);
    if (script.relaunches > 0) {
        EXPECT_FALSE(monitor->isPolling()) << "polling went on after the relaunch";
    }
}

// In "gsdg" start reads s (change 1), then the ticks read d (change 2, still denied but for
// another reason) and g (change 3), and the d arms the relaunch. In "dg" the denial is seen only
// at construction, which arms nothing, so the grant is one change without a relaunch. "nuu"
// changes once, from n to u, though the state stays undetermined.
INSTANTIATE_TEST_SUITE_P(
    Monitor, MicScripts,
    testing::Values(MicScript{"SteadyPublishesNothing", "gggg", true, 0, 0},
                    MicScript{"DenialThenGrantRelaunchesOnce", "ggdg", true, 2, 1},
                    MicScript{"GrantAtFirstReadingAfterDenialAtConstruction", "dg", true, 1, 0},
                    MicScript{"UndeterminedToGrantedNeverRelaunches", "uug", true, 1, 0},
                    MicScript{"NoDeviceIsNotADenial", "nng", true, 1, 0},
                    MicScript{"SoundServerComingBackIsNotAGrant", "ggsg", true, 2, 0},
                    MicScript{"AFailedStreamIsNoRefusal", "ggfg", true, 2, 0},
                    MicScript{"RefusalLiftedAfterAnOutageRelaunches", "gsdg", true, 3, 1},
                    MicScript{"ANewReasonIsAChange", "nuu", false, 1, 0},
                    MicScript{"WithoutAutoRelaunchNeverRelaunches", "udgg", false, 2, 0}),
    [](const testing::TestParamInfo<MicScript>& param) { return std::string(param.param.name); });

TEST_F(PermissionsMonitorTest, ADenialSeenByOneMonitorArmsTheRelaunchOfAnother)
{
    auto quiet = monitorReading("dd");
    // This reading, the second d, sets the flag; stop() leaves it set.
    quiet->start();
    quiet->stop();
    EXPECT_TRUE(Permissions::micDeniedThisSession());
    EXPECT_EQ(m_desktop.relaunches, 0);

    // Both queued readings are spent, so this one answers from here on.
    m_desktop.mic = reading('g');
    PermissionsMonitor home(m_desktop.monitorServices(m_scheduler));
    home.setAutoRelaunchOnMicUnblock(true);
    // Home reads g at construction and again here, so it sees no change. The relaunch comes from
    // the flag alone, which is then cleared.
    home.start();
    EXPECT_EQ(m_desktop.relaunches, 1);
    EXPECT_FALSE(Permissions::micDeniedThisSession());
}

// The first run's step sees the refusal lifted: this process records again, so home has nothing to
// restart for later.
TEST_F(PermissionsMonitorTest, AGrantSeenByAMonitorThatNeverRestartsEndsTheRefusal)
{
    auto quiet = monitorReading("ddg");
    quiet->start();
    // The tick reads g and clears the flag, although this monitor never had auto-relaunch turned
    // on.
    m_scheduler.advance(PermissionsMonitor::kDefaultIntervalSeconds);
    quiet->stop();
    EXPECT_FALSE(Permissions::micDeniedThisSession());

    PermissionsMonitor home(m_desktop.monitorServices(m_scheduler));
    home.setAutoRelaunchOnMicUnblock(true);
    home.start();
    EXPECT_EQ(m_desktop.relaunches, 0);
}

// mic() shows the denial at once, but the flag waits for start(), so making a monitor cannot arm a
// relaunch by itself.
TEST_F(PermissionsMonitorTest, ConstructionAloneNeverRemembersADenial)
{
    auto monitor = monitorReading("d");
    EXPECT_EQ(monitor->mic(), PermissionState::denied);
    EXPECT_FALSE(Permissions::micDeniedThisSession());
}

TEST_F(PermissionsMonitorTest, OneTimerAtMostAndNoneAfterStopOrDestruction)
{
    auto monitor = monitorReading("g");
    monitor->stop();
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    monitor->start();
    // A second start replaces the first one's timer instead of adding another.
    monitor->start(0.5);
    EXPECT_EQ(m_scheduler.pendingCount(), 1);
    // Taken after both starts, since start() reads the microphone too.
    const int reads = m_desktop.micReads;
    m_scheduler.advance(0.5);
    EXPECT_EQ(m_desktop.micReads, reads + 1) << "the second start's interval";
    monitor.reset();
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

TEST_F(PermissionsMonitorTest, EachGrantIsPublishedOnItsOwn)
{
    auto monitor = monitorReading("g");
    QSignalSpy micChanged(monitor.get(), &PermissionsMonitor::micChanged);
    QSignalSpy axChanged(monitor.get(), &PermissionsMonitor::axChanged);
    QSignalSpy inputChanged(monitor.get(), &PermissionsMonitor::inputChanged);
    monitor->start();
    m_desktop.input = {PermissionState::denied, PermissionIssue::waylandSession};
    m_scheduler.advance(1);
    // The second tick meets the same reading, so the count must stay at one.
    m_scheduler.advance(1);
    EXPECT_EQ(micChanged.count(), 0);
    EXPECT_EQ(axChanged.count(), 0);
    EXPECT_EQ(inputChanged.count(), 1);
    EXPECT_EQ(monitor->inputReading().issue, PermissionIssue::waylandSession);
}

// The home banner's use: one change announced for the whole reading, and the relaunch ends the
// polling as on the first run.
TEST_F(PermissionsMonitorTest, ReadsAtStartThenEveryIntervalUntilStopped)
{
    m_desktop.mic = {P::denied, PermissionIssue::captureRefused};
    PermissionsMonitor monitor(m_desktop.monitorServices(m_scheduler));
    QSignalSpy changes(&monitor, &PermissionSource::readingsChanged);
    monitor.setAutoRelaunchOnMicUnblock(true);

    monitor.start(1.0);
    EXPECT_EQ(m_desktop.micReads, 2); // made, then started
    m_scheduler.advance(1.0);
    EXPECT_EQ(m_desktop.micReads, 3);
    EXPECT_EQ(changes.size(), 0);

    m_desktop.mic = {P::granted, PermissionIssue::none};
    m_scheduler.advance(1.0);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(monitor.readings().mic, P::granted);
    EXPECT_EQ(m_desktop.relaunches, 1) << "granted after a denial in this run";
    // Polling ended with the relaunch, so this advance reads nothing. The four readings expected
    // below are construction, start and two ticks.
    m_scheduler.advance(1.0);
    EXPECT_EQ(m_desktop.relaunches, 1);

    monitor.stop();
    m_scheduler.advance(5.0);
    EXPECT_EQ(m_desktop.micReads, 4);
    EXPECT_FALSE(monitor.isPolling());
}

TEST_F(PermissionsMonitorTest, RequestsRunTheirFunctionsAndAnswerEvenWithoutOne)
{
    // Declared before the monitor because the service functions hold it by reference.
    QStringList calls;
    PermissionsMonitor::Services services = m_desktop.monitorServices(m_scheduler);
    services.openMicrophoneSettings = [&] { calls.append(QStringLiteral("mic settings")); };
    services.requestAccessibility = [&] { calls.append(QStringLiteral("accessibility")); };
    PermissionsMonitor monitor(services);
    monitor.openMicrophoneSettings();
    monitor.requestAccessibility();
    monitor.requestInputMonitoring();
    bool answered = false;
    // Nothing advances the scheduler or runs an event loop before the check, so the answer has to
    // come before this call returns.
    monitor.requestMicrophone([&] { answered = true; });
    EXPECT_EQ(calls, (QStringList{"mic settings", "accessibility"}));
    EXPECT_TRUE(answered);
}

} // namespace
