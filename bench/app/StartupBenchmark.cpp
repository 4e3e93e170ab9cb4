#include "tests/support/RunningProgram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <benchmark/benchmark.h>

// The built murlowe from process start to its tray item (or the window standing in for it) being
// ready, and its resident memory after ten idle seconds with no model loaded. Run inside
// tools/test-env, which gives it a display. MURLOWE_STARTUP_PROGRAM times another copy (an
// installed release).
namespace {

QString programUnderTest()
{
    return qEnvironmentVariable("MURLOWE_STARTUP_PROGRAM", RunningProgram::programPath());
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void StartToReady(benchmark::State& state)
{
    for (auto _ : state) {
        RunningProgram program(programUnderTest());
        QElapsedTimer clock;
        clock.start();
        program.start();
        if (!program.waitForLine(QStringLiteral("Murlowe: started"), 30'000)) {
            state.SkipWithError("murlowe did not start");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(StartToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void IdleResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        RunningProgram program(programUnderTest());
        program.start();
        if (!program.waitForLine(QStringLiteral("Murlowe: started"), 30'000)) {
            state.SkipWithError("murlowe did not start");
            return;
        }
        QTest::qWait(10'000);
        state.counters["rss_MiB"] = double(residentKiB(program.process().processId())) / 1024.0;
    }
}
BENCHMARK(IdleResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
