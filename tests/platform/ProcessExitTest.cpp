#include "Murlowe/platform/ProcessExit.h"

#include <QtConcurrent>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kGenerousMs = 30'000;

// A child that lives until its pipe is closed, so the test decides when it ends.
struct Child {
    Child()
    {
        int ends[2] = {-1, -1};
        if (pipe(ends) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ends[1]);
            char byte = 0;
            while (read(ends[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ends[0]);
        lifeline = ends[1];
    }
    ~Child()
    {
        end();
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
    void end()
    {
        if (lifeline >= 0)
            close(std::exchange(lifeline, -1));
    }
    // Ended, though not yet reaped.
    bool hasEnded() const
    {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }

    pid_t pid = -1;
    int lifeline = -1;
};

TEST(ProcessExit, ReturnsOnceTheProcessHasEnded)
{
    Child child;
    ASSERT_GT(child.pid, 0);
    QFuture<bool> waited =
        QtConcurrent::run([pid = child.pid] { return ProcessExit::waitFor(pid, kGenerousMs); });
    EXPECT_FALSE(child.hasEnded());
    child.end();
    EXPECT_TRUE(waited.result());
    EXPECT_TRUE(child.hasEnded()) << "the wait ended before the process did";
}

TEST(ProcessExit, ReturnsAtOnceForAProcessThatIsGone)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    EXPECT_TRUE(ProcessExit::waitFor(pid, kGenerousMs));
}

// A process that does not end in time is not waited for past the bound.
TEST(ProcessExit, GivesUpOnAProcessThatOutlivesTheBound)
{
    Child child;
    ASSERT_GT(child.pid, 0);
    EXPECT_FALSE(ProcessExit::waitFor(child.pid, 50));
    EXPECT_FALSE(child.hasEnded());
}

} // namespace
