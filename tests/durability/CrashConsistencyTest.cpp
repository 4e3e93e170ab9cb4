#include "tests/durability/StoreScript.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/QtPrinters.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int kKillsPerStore = 60;
constexpr int kWaitMs = 10'000;

// Numbers the saver printed, in order; complete lines only.
QList<int> stepsIn(const QByteArray& output)
{
    QList<int> steps;
    for (const QByteArray& line : output.split('\n')) {
        bool ok = false;
        const int n = line.toInt(&ok);
        if (ok)
            steps.append(n);
    }
    return steps;
}

enum class Kill { atRandom, beforeARename };

class CrashConsistency : public testing::TestWithParam<StoreScript::Named> {
protected:
    // Starts a saver again and again, each time from what the previous one left, and ends each one
    // with a kill. After every kill the store must load as it was after the last save that
    // returned or the one after it, with no stray files, and the glossary's queue must still carry
    // every change the store holds.
    void killRepeatedly(Kill how)
    {
        const StoreScript::Named store = GetParam();
        PrivateHome home;
        const unsigned seed = std::random_device{}();
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> stepsBeforeKill(1, 8);
        std::uniform_int_distribution<int> renamesBeforeKill(1, 12);
        SCOPED_TRACE(testing::Message() << "seed " << seed);

        int state = 0;
        for (int kill = 0; kill < kKillsPerStore && !HasFailure(); ++kill) {
            QProcess saver;
            saver.setProcessChannelMode(QProcess::SeparateChannels);
            QStringList arguments{QString::fromLatin1(store.name), QString::number(state + 1)};
            if (how == Kill::beforeARename)
                arguments.append(QString::number(renamesBeforeKill(random)));
            saver.start(QStringLiteral(MURLOWE_STORE_SAVER), arguments);
            ASSERT_TRUE(saver.waitForStarted(kWaitMs));
            QByteArray output;
            if (how == Kill::atRandom) {
                const int wanted = stepsBeforeKill(random);
                while (stepsIn(output).size() < wanted && saver.state() == QProcess::Running &&
                       saver.waitForReadyRead(kWaitMs))
                    output += saver.readAllStandardOutput();
                ASSERT_EQ(saver.state(), QProcess::Running) << saver.readAllStandardError().constData();
                saver.kill();
            }
            ASSERT_TRUE(saver.waitForFinished(kWaitMs)) << "the saver did not end";
            // A kill, not some other end: a sanitizer's report would end the saver too.
            ASSERT_TRUE(saver.exitStatus() == QProcess::CrashExit && saver.exitCode() == SIGKILL)
                << saver.readAllStandardError().constData();
            output += saver.readAllStandardOutput();

            const QList<int> steps = stepsIn(output);
            const int lastSaved = steps.isEmpty() ? state : steps.last();
            const QString found = StoreScript::loaded(store.store);
            const QString before = StoreScript::expected(store.store, lastSaved);
            const QString after = StoreScript::expected(store.store, lastSaved + 1);
            ASSERT_TRUE(found == before || found == after)
                << "kill " << kill << " after step " << lastSaved << ": found \"" << found.toStdString()
                << "\", expected \"" << before.toStdString() << "\" or \"" << after.toStdString() << "\"";
            state = found == after ? lastSaved + 1 : lastSaved;
            EXPECT_EQ(StoreScript::strayFiles(), QStringList()) << "kill " << kill;
            if (store.store == StoreScript::Store::glossary) {
                EXPECT_EQ(StoreScript::glossaryQueueProblems(), QStringList()) << "kill " << kill;
            }
        }
        if (!HasFailure()) {
            EXPECT_GT(state, kKillsPerStore) << "the savers got on with their work";
        }
    }
};

// Killed at a random point of its loop.
TEST_P(CrashConsistency, EveryKillLeavesTheOldOrTheNewStateAndNothingElse)
{
    killRepeatedly(Kill::atRandom);
}

// The kill a random moment rarely hits: the saver stops itself just before one of its renames,
// when a complete copy of the new file lies beside the old one and, for the glossary, when one of
// its two files may already hold the change and the other not.
TEST_P(CrashConsistency, AKillJustBeforeARenameLeavesTheOldOrTheNewStateAndNothingElse)
{
    killRepeatedly(Kill::beforeARename);
}

INSTANTIATE_TEST_SUITE_P(Stores, CrashConsistency, testing::ValuesIn(StoreScript::stores()),
                         [](const testing::TestParamInfo<StoreScript::Named>& testInfo) {
                             return testInfo.param.name;
                         });

} // namespace
