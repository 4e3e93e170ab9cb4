/*
 * Checks when microphone permission is read, on which thread, and how a denial is followed until
 * it ends. A scripted reader supplies the states, and a manual scheduler moves the time between
 * rechecks. Readings run off the main thread and their announcements are queued to it, so a test
 * waits for the count and then processes events before it looks at the changes.
 */
#include "Murlowe/dictation/MicrophoneAccess.h"

#include "tests/support/ManualScheduler.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Readings given in turn (the last one repeats), counted, with the threads they ran on.
class ScriptedReadings {
public:
    explicit ScriptedReadings(std::deque<PermissionState> states) : m_states(std::move(states)) {}

    PermissionReading operator()()
    {
        const std::lock_guard lock(m_mutex);
        m_threads.push_back(QThread::currentThread());
        const PermissionState state = m_states.front();
        // The last state stays in the queue and so repeats. The script must start with at least
        // one state, since front() on an empty deque is undefined.
        if (m_states.size() > 1)
            m_states.pop_front();
        return {state, PermissionIssue::none};
    }
    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return int(m_threads.size());
    }
    bool anyOnMainThread() const
    {
        const std::lock_guard lock(m_mutex);
        return std::count(m_threads.begin(), m_threads.end(), QCoreApplication::instance()->thread()) > 0;
    }

private:
    // Guards the script and the thread list, which readings touch on other threads while the test
    // inspects them.
    mutable std::mutex m_mutex;
    std::deque<PermissionState> m_states;
    std::vector<QThread*> m_threads;
};

class MicrophoneAccessTest : public testing::Test {
protected:
    MicrophoneAccess& access(std::deque<PermissionState> states)
    {
        m_readings = std::make_shared<ScriptedReadings>(std::move(states));
        // The reader holds its own shared pointer, so the script outlives a later replacement of
        // m_readings for as long as the reader exists.
        m_access = std::make_unique<MicrophoneAccess>(MicrophoneAccess::Services{
            .read = [readings = m_readings] { return (*readings)(); }, .scheduler = m_scheduler});
        return *m_access;
    }

    // Lets the queued announcements of readings reach the main thread.
    bool readingsReach(int count)
    {
        // Waits for at least the wanted count, then compares exactly, so a surplus reading fails
        // as well as a missing one.
        const bool read = QTest::qWaitFor([&] { return m_readings->count() >= count; }, 10'000);
        QCoreApplication::processEvents();
        return read && m_readings->count() == count;
    }

    ManualScheduler m_scheduler;
    std::shared_ptr<ScriptedReadings> m_readings =
        std::make_shared<ScriptedReadings>(std::deque<PermissionState>{PermissionState::granted});
    // Declared last and so destroyed first, while the scheduler and the script still exist.
    std::unique_ptr<MicrophoneAccess> m_access;
};

TEST_F(MicrophoneAccessTest, ACaptureReadsOnlyWhileNothingIsKnownAndAnOpenedOneProvesTheGrant)
{
    MicrophoneAccess& microphone = access({PermissionState::undetermined});
    // Asking for the state takes no reading of its own.
    EXPECT_EQ(microphone.state(), PermissionState::undetermined);
    EXPECT_EQ(m_readings->count(), 0);

    // An undetermined answer still allows a capture, and the second call reuses it instead of
    // reading again.
    EXPECT_TRUE(microphone.allowsCapture());
    EXPECT_TRUE(microphone.allowsCapture());
    EXPECT_EQ(m_readings->count(), 1);
    // The script would go on answering undetermined, so the grant below can come only from the
    // opened capture.
    microphone.captureOpened();
    EXPECT_EQ(microphone.state(), PermissionState::granted);
    EXPECT_TRUE(microphone.allowsCapture());
    EXPECT_EQ(m_readings->count(), 1);
    EXPECT_FALSE(m_readings->anyOnMainThread());
}

// A denial is a state of the desktop that ends without notice: it is read again until it ends.
TEST_F(MicrophoneAccessTest, ADenialLearntFromAFailedCaptureIsWatchedUntilItEnds)
{
    MicrophoneAccess& microphone =
        access({PermissionState::denied, PermissionState::denied, PermissionState::granted});
    QList<PermissionState> changes;
    QObject::connect(&microphone, &MicrophoneAccess::stateChanged,
                     [&](PermissionState state) { changes.append(state); });

    EXPECT_TRUE(microphone.deniedAfterFailedCapture());
    // The known denial answers this without another reading, as the count of 1 below confirms.
    EXPECT_FALSE(microphone.allowsCapture());
    ASSERT_TRUE(readingsReach(1));
    EXPECT_EQ(changes, QList<PermissionState>{PermissionState::denied});
    // The pending task is the next recheck.
    EXPECT_EQ(m_scheduler.pendingCount(), 1);

    m_scheduler.advance(MicrophoneAccess::kDeniedRecheckSeconds);
    ASSERT_TRUE(readingsReach(2));
    EXPECT_EQ(microphone.state(), PermissionState::denied);
    // A second denial is no change, so it is not announced.
    EXPECT_EQ(changes.size(), 1);

    m_scheduler.advance(MicrophoneAccess::kDeniedRecheckSeconds);
    ASSERT_TRUE(readingsReach(3));
    EXPECT_EQ(microphone.state(), PermissionState::granted);
    EXPECT_EQ(changes, (QList<PermissionState>{PermissionState::denied, PermissionState::granted}));
    // With the grant the watch ends and no further recheck is scheduled.
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    EXPECT_FALSE(m_readings->anyOnMainThread());
}

} // namespace
