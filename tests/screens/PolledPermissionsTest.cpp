/*
 * Runs PolledPermissions on plain lambdas and a hand-advanced scheduler. The lambdas count or
 * record their calls, so the tests see when the desktop is read and what a request runs. Time
 * moves only through advance(), which makes the number of reads exact.
 */
#include "Murlowe/screens/PolledPermissions.h"

#include "tests/support/ManualScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using P = PermissionState;

TEST(PolledPermissions, ReadsAtStartThenEveryIntervalUntilStopped)
{
    ManualScheduler scheduler;
    PermissionReadings desktop{P::denied, P::granted, P::granted};
    int reads = 0;
    int relaunches = 0;
    PolledPermissions::Functions functions;
    functions.read = [&] {
        ++reads;
        return desktop;
    };
    functions.relaunch = [&] { ++relaunches; };
    PolledPermissions monitor(functions, scheduler);
    QSignalSpy changes(&monitor, &PermissionSource::readingsChanged);
    monitor.setAutoRelaunchOnMicUnblock(true);

    monitor.start(1.0);
    // The constructor reads once and start() once more.
    EXPECT_EQ(reads, 2); // made, then started
    scheduler.advance(1.0);
    EXPECT_EQ(reads, 3);
    // Three equal readings so far: the signal tells of changes, not of reads.
    EXPECT_EQ(changes.size(), 0);

    desktop.mic = P::granted;
    scheduler.advance(1.0);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(monitor.readings().mic, P::granted);
    EXPECT_EQ(relaunches, 1) << "granted after a denial in this run";
    scheduler.advance(1.0);
    // Still granted, so no second relaunch: it is the step from denied to granted that counts.
    EXPECT_EQ(relaunches, 1);

    monitor.stop();
    scheduler.advance(5.0);
    // Two at the start and three ticks; the five seconds after stop() add none.
    EXPECT_EQ(reads, 5);
    EXPECT_FALSE(monitor.isRunning());
}

TEST(PolledPermissions, RequestsRunTheirFunctionsAndAnswerEvenWithoutOne)
{
    ManualScheduler scheduler;
    QStringList calls;
    PolledPermissions::Functions functions;
    functions.openMicrophoneSettings = [&] { calls.append(QStringLiteral("mic settings")); };
    functions.requestAccessibility = [&] { calls.append(QStringLiteral("accessibility")); };
    PolledPermissions monitor(functions, scheduler);
    monitor.openMicrophoneSettings();
    monitor.requestAccessibility();
    // No function was given for this one, so it has to pass without a call.
    monitor.requestInputMonitoring();
    bool answered = false;
    monitor.requestMicrophone([&] { answered = true; });
    EXPECT_EQ(calls, (QStringList{"mic settings", "accessibility"}));
    EXPECT_TRUE(answered);
}

} // namespace
