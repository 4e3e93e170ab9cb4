#include "tests/base/PrivateHome.h"
#include "tests/durability/StoreScript.h"

#include <QProcess>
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

class CrashConsistency : public testing::TestWithParam<StoreScript::Named> {};

// A saver is killed at a random point of its loop, again and again, each time starting from what the
// previous one left. After every kill the store must load as it was after the last save that
// returned or the one after it, with no stray files, and the glossary's queue must still carry
// every change the store holds.
TEST_P(CrashConsistency, EveryKillLeavesTheOldOrTheNewStateAndNothingElse)
{
    const StoreScript::Named store = GetParam();
    PrivateHome home;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> stepsBeforeKill(1, 8);
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    int state = 0;
    for (int kill = 0; kill < kKillsPerStore; ++kill) {
        QProcess saver;
        saver.setProcessChannelMode(QProcess::SeparateChannels);
        saver.start(QStringLiteral(MURLOWE_STORE_SAVER),
                    {QString::fromLatin1(store.name), QString::number(state + 1)});
        ASSERT_TRUE(saver.waitForStarted(kWaitMs));
        const int wanted = stepsBeforeKill(random);
        QByteArray output;
        while (stepsIn(output).size() < wanted && saver.state() == QProcess::Running &&
               saver.waitForReadyRead(kWaitMs))
            output += saver.readAllStandardOutput();
        ASSERT_EQ(saver.state(), QProcess::Running) << saver.readAllStandardError().constData();
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(kWaitMs));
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
    EXPECT_GT(state, kKillsPerStore) << "the savers got on with their work";
}

INSTANTIATE_TEST_SUITE_P(Stores, CrashConsistency, testing::ValuesIn(StoreScript::stores()),
                         [](const testing::TestParamInfo<StoreScript::Named>& testInfo) {
                             return testInfo.param.name;
                         });

} // namespace
