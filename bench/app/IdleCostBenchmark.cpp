#include "tests/support/MappedWindows.h"
#include "tests/support/RunningProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// What the built murlowe costs while nobody uses it: the share of one core its threads take and how
// often they wake, signed in and set up, with the main window on Home (dictation on, and off), on
// another section, and closed as the desktop's close button closes it. Run inside tools/test-env,
// whose Xvfb renders in software; QT_SCALE_FACTOR=2 measures a 200 % desktop. Each thread's wake-ups
// are printed, the busiest first. MURLOWE_IDLE_PROGRAM measures another copy (the unchanged program
// of another checkout, say).
namespace {

constexpr int kStartMs = 30'000;
// The start's own work (the engines' warm-up, the first readings, the window a start opens) is over
// by then, and so is a closing window's.
constexpr int kSettleMs = 5'000;
constexpr int kMeasureMs = 20'000;

QString programUnderTest()
{
    return qEnvironmentVariable("MURLOWE_IDLE_PROGRAM", RunningProgram::programPath());
}

struct ThreadUse {
    QString name;
    qint64 cpuNs = 0;
    qint64 switches = 0; // every time the thread went to sleep and was woken, or was put off the core
};

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QHash<QString, ThreadUse> threadUse(qint64 pid)
{
    QHash<QString, ThreadUse> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadUse use;
        use.name = readText(tasks.filePath(tid + QStringLiteral("/comm"))).trimmed();
        use.cpuNs =
            readText(tasks.filePath(tid + QStringLiteral("/schedstat"))).section(u' ', 0, 0).toLongLong();
        for (const QString& line : readText(tasks.filePath(tid + QStringLiteral("/status"))).split(u'\n')) {
            if (line.contains(QStringLiteral("ctxt_switches:")))
                use.switches += line.section(u':', 1).trimmed().toLongLong();
        }
        threads.insert(tid, use);
    }
    return threads;
}

struct IdleCost {
    double corePercent = 0;
    double wakeupsPerSecond = 0;
    QStringList busiest;
};

IdleCost measureIdle(qint64 pid)
{
    const QHash<QString, ThreadUse> before = threadUse(pid);
    QTest::qWait(kMeasureMs);
    const QHash<QString, ThreadUse> after = threadUse(pid);
    IdleCost cost;
    qint64 cpuNs = 0;
    qint64 switches = 0;
    QList<std::pair<qint64, QString>> perThread;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadUse start = before.value(it.key());
        cpuNs += it->cpuNs - start.cpuNs;
        switches += it->switches - start.switches;
        if (it->switches > start.switches)
            perThread.append({it->switches - start.switches, it->name});
    }
    const double seconds = kMeasureMs / 1000.0;
    cost.corePercent = 100.0 * double(cpuNs) / (seconds * 1e9);
    cost.wakeupsPerSecond = double(switches) / seconds;
    std::sort(perThread.begin(), perThread.end(), std::greater<>());
    for (const auto& [count, name] : perThread)
        cost.busiest.append(QStringLiteral("%1 %2/s").arg(name).arg(double(count) / seconds, 0, 'f', 2));
    return cost;
}

enum class Scene { home, homeDictationOff, otherSection, closed };

// Set up and signed in to the account on this computer; the file at the model's place stands for the
// speech model, so no banner asks for it.
void seedSignedIn(const RunningProgram& program, Scene scene)
{
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QDir().mkpath(program.dataDirectory());
    QDir().mkpath(program.configDirectory());
    write(program.dataDirectory() + QStringLiteral("/config.json"),
          QByteArray(R"({"enabled": )") + (scene == Scene::homeDictationOff ? "false" : "true") +
              R"(, "mode": "smart", "hotkey": "<alt>+<cmd>", "toggle_hotkey": "<ctrl>+<shift>",
              "launch_at_login": false, "language": "en", "speech_language": "auto"})");
    write(program.dataDirectory() + QStringLiteral("/user.json"),
          R"({"bundleId": "murlowe", "user": {"displayName": "Ada Lovelace", "email": "ada@example.org",
              "provider": "email", "memberSince": "2026-01-05T10:00:00Z", "emailConfirmed": true}})");
    write(program.configDirectory() + QStringLiteral("/defaults.ini"),
          "[General]\nhasFinishedOnboarding=true\napp.lastLaunchedBuild=1\n");
    write(program.dataDirectory() + QStringLiteral("/ggml-large-v3-turbo-q5_0.bin"), {});
}

// The program's main window, once it is mapped.
Window mainWindow(Display* display, qint64 pid)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    return MappedWindows::find(display, [&](Window window) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) == 0)
            return false;
        const bool titled = name && qstrcmp(name, "Murlowe") == 0;
        XFree(name);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (!titled ||
            XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &value) != Success ||
            !value)
            return false;
        const bool ours = items == 1 && qint64(*reinterpret_cast<unsigned long*>(value)) == pid;
        XFree(value);
        return ours;
    });
}

// What a desktop's close button sends.
void closeWindow(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// A window gone between the listing and the question is no error here.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void Idle(benchmark::State& state, Scene scene)
{
    // One connection for every case: the first may keep the server busy closing its windows.
    static Display* const display = [] {
        XSetErrorHandler(&ignoreXError);
        return XOpenDisplay(nullptr);
    }();
    if (!display) {
        state.SkipWithError("no X display (run inside tools/test-env)");
        return;
    }
    for (auto _ : state) {
        RunningProgram program(programUnderTest());
        seedSignedIn(program, scene);
        program.start({QStringLiteral("--open-main"), scene == Scene::otherSection
                                                          ? QStringLiteral("--section=history")
                                                          : QStringLiteral("--section=home")});
        Window window = 0;
        const bool started = program.waitForLine(QStringLiteral("Murlowe: started"), kStartMs);
        const qint64 pid = program.process().processId();
        if (!started ||
            !QTest::qWaitFor([&] { return (window = mainWindow(display, pid)) != 0; }, kStartMs)) {
            state.SkipWithError("murlowe did not start with its window");
            break;
        }
        QTest::qWait(kSettleMs);
        if (scene == Scene::closed) {
            closeWindow(display, window);
            if (!QTest::qWaitFor([&] { return !MappedWindows::isMapped(display, window); }, kStartMs)) {
                state.SkipWithError("the window did not close");
                break;
            }
            QTest::qWait(kSettleMs);
        }
        const IdleCost cost = measureIdle(pid);
        if (program.process().state() != QProcess::Running) {
            std::fprintf(stderr, "%s\n", qPrintable(program.lines().join(u'\n')));
            state.SkipWithError("murlowe ended while it was measured");
            break;
        }
        state.counters["core_pct"] = cost.corePercent;
        state.counters["wakeups_per_s"] = cost.wakeupsPerSecond;
        std::fprintf(stderr, "  threads that woke: %s\n",
                     qPrintable(cost.busiest.join(QStringLiteral(", "))));
    }
}
BENCHMARK_CAPTURE(Idle, HomeShown, Scene::home)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, HomeShownDictationOff, Scene::homeDictationOff)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, HistoryShown, Scene::otherSection)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, WindowClosed, Scene::closed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
