/*
 * Forks a child for each case, has it call waitPassively under a chosen environment, and collects
 * what it writes through a pipe. The printed text and the exit code together tell whether the call
 * replaced the process with the given program or came back. The parent compares both with a table
 * and does not change its own environment.
 */
#include "Murlowe/engines/EngineThreads.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Differs from printenv's own 0, so a child that came back cannot pass for one that restarted.
constexpr int kReturned = 7;

struct Outcome {
    std::string printed; // what the child wrote
    // Stays -1 when the pipe cannot be made or a signal ended the child.
    int exitCode = -1;
};

// Runs waitPassively in a child with `policy` in its environment (null: none); the restart runs
// printenv, and a child the call returns to prints the policy it has then.
Outcome runChild(const char* policy, const char* program)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        if (policy)
            setenv(EngineThreads::kWaitPolicyVariable, policy, 1);
        else
            unsetenv(EngineThreads::kWaitPolicyVariable);
        char name[] = "printenv";
        char variable[] = "OMP_WAIT_POLICY";
        char* argv[] = {name, variable, nullptr};
        EngineThreads::waitPassively(program, argv);
        const char* now = std::getenv(EngineThreads::kWaitPolicyVariable);
        const std::string line = std::string("returned ") + (now ? now : "-") + "\n";
        (void)!write(STDOUT_FILENO, line.data(), line.size());
        // Leaves without the exit handlers and buffered output the child inherited from the test
        // process.
        _exit(kReturned);
    }
    // While the parent holds a write end, read never reports the end and the loop below would
    // hang.
    close(pipeEnds[1]);
    Outcome outcome;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        outcome.printed.append(buffer, static_cast<std::size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    // Waits only after reading to the end, so a child with much to print is not stuck on a full
    // pipe.
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(EngineThreadsTest, RestartsWaitingPassivelyUnlessAPolicyIsChosen)
{
    const struct {
        const char* name;
        const char* policy;
        const char* program;
        std::string printed;
        int exitCode;
    } cases[] = {
        {"no policy: restarted with passive waiting", nullptr, "/usr/bin/printenv", "passive\n", 0},
        {"the user's policy stays, no restart", "active", "/usr/bin/printenv", "returned active\n",
         kReturned},
        {"a failed restart carries on", nullptr, "/nonexistent/program", "returned passive\n", kReturned},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Outcome outcome = runChild(each.policy, each.program);
        EXPECT_EQ(outcome.printed, each.printed);
        EXPECT_EQ(outcome.exitCode, each.exitCode);
    }
}

} // namespace
