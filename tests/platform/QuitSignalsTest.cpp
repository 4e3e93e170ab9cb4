/*
 * Runs quits in child processes started by gtest's death tests, because the signals raised here
 * end the process they hit. A child builds a QuitSignals with a callback, raises signals at itself
 * and lets an event loop run; the parent then checks how the child ended and what it wrote to
 * standard error. One suite raises a second signal from inside the callback, the other starts with
 * SIGHUP ignored.
 */
#include "Murlowe/platform/QuitSignals.h"

#include <QEventLoop>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

struct SignalPair {
    int first;
    int second;
    const char* firstName;
    const char* name;
};

class QuitSignalsWhileQuitting : public testing::TestWithParam<SignalPair> {};

// A quit that hangs is ended by the next of the three signals, as it would be with none caught.
TEST_P(QuitSignalsWhileQuitting, TheNextSignalKills)
{
    // This style runs the test binary anew for the child, so the child does not inherit the state
    // of a forked process that may hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SignalPair given = GetParam();
    const auto quitThatHangs = [given] {
        const QuitSignals quitSignals([given] {
            // The exit below is reached only if this signal did not kill, and its code 1 then
            // fails the expectation.
            std::raise(given.second);
            std::_Exit(1);
        });
        std::raise(given.first);
        QEventLoop loop;
        loop.exec();
    };
    // For SIGTERM twice, the killing signal alone cannot tell the first from the second; the
    // message shows that the first one was caught.
    EXPECT_EXIT(quitThatHangs(), testing::KilledBySignal(given.second),
                std::string("Murlowe: quitting on ") + given.firstName);
}

INSTANTIATE_TEST_SUITE_P(Pairs, QuitSignalsWhileQuitting,
                         testing::Values(SignalPair{SIGTERM, SIGTERM, "SIGTERM", "TermThenTerm"},
                                         SignalPair{SIGTERM, SIGINT, "SIGTERM", "TermThenInt"},
                                         SignalPair{SIGINT, SIGINT, "SIGINT", "IntThenInt"},
                                         SignalPair{SIGHUP, SIGTERM, "SIGHUP", "HupThenTerm"}),
                         [](const testing::TestParamInfo<SignalPair>& row) {
                             return std::string(row.param.name);
                         });

// "nohup murlowe" outlives its terminal: a signal ignored at the start is never taken over.
TEST(QuitSignalsTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto startedUnderNohup = [] {
        // This has to come before the constructor, which is to find the signal already ignored.
        std::signal(SIGHUP, SIG_IGN);
        QEventLoop loop;
        const QuitSignals quitSignals([&loop] { loop.quit(); });
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        loop.exec();
        // Reached only after the callback has ended the loop, so exit code 0 proves that the quit
        // ran.
        std::_Exit(0);
    };
    EXPECT_EXIT(startedUnderNohup(), testing::ExitedWithCode(0), "Murlowe: quitting on SIGTERM\n");
}

} // namespace
