/*
 * Runs dbus-monitor as a child process and reads its output on a second thread, which stops the
 * backend with SIGSTOP whenever the chosen key's press appears and continues it after the stall
 * time. start() finds the backend's pid before it launches that thread, and returns once the
 * monitor has printed something. The destructor ends both the child and the thread, also after a
 * start() that timed out.
 */
#include "tests/support/wayland/GnomePortalStall.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");
constexpr const char* kMutterSession = "org.gnome.Mutter.RemoteDesktop.Session";
} // namespace

GnomePortalStall::GnomePortalStall(int evdevKeycode, int stallMs)
    : m_keycode(evdevKeycode), m_stallMs(stallMs)
{
}

GnomePortalStall::~GnomePortalStall()
{
    // The monitor has to end first: its death closes the last write end of the pipe, fgets in
    // watch() then sees the end of the output, and only then can join() return.
    if (m_monitor > 0) {
        ::kill(m_monitor, SIGTERM);
        ::waitpid(m_monitor, nullptr, 0);
    }
    if (m_watcher.joinable())
        m_watcher.join();
}

bool GnomePortalStall::start(int timeoutMs)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const auto pid = bus ? bus->servicePid(kBackend) : QDBusReply<uint>();
    if (!pid.isValid() || pid.value() == 0) {
        m_why = QStringLiteral("the portal's GNOME backend is not running: ") + pid.error().message();
        return false;
    }
    m_backend = pid_t(pid.value());

    int pipe[2];
    // O_CLOEXEC keeps both ends out of programs started meanwhile; the copy made onto the child's
    // stdout does not inherit the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        m_why = QStringLiteral("no pipe for dbus-monitor");
        return false;
    }
    const QByteArray match =
        QByteArray("type='method_call',interface='") + kMutterSession + "',member='NotifyKeyboardKeycode'";
    // Line-buffered, so that each call shows as soon as the bus passes it on.
    const char* arguments[] = {"stdbuf", "-oL", "dbus-monitor", "--session", match.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    const int spawned =
        posix_spawnp(&m_monitor, "stdbuf", &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        // Zero tells the destructor that there is no child to signal or wait for.
        m_monitor = 0;
        ::close(pipe[0]);
        m_why = QStringLiteral("dbus-monitor did not start");
        return false;
    }
    // The thread takes over the read end, and watch() closes it.
    m_watcher = std::thread([this, output = pipe[0]] { watch(output); });
    // The monitor greets with the NameAcquired and NameLost signals of its own connection.
    if (!QTest::qWaitFor([this] { return m_watching.load(); }, timeoutMs)) {
        m_why = QStringLiteral("dbus-monitor said nothing");
        return false;
    }
    return true;
}

void GnomePortalStall::watch(int output)
{
    FILE* lines = ::fdopen(output, "r");
    if (!lines) {
        ::close(output);
        return;
    }
    // Where the monitor's output is inside a call to mutter: its keycode read, its state next.
    bool inKeyCall = false;
    // A press of key 47 prints as a "method call" line, then "uint32 47", then "boolean true". The
    // keycode comes before the state, so its match is remembered until the state line arrives.
    bool keycodeMatches = false;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, lines)) {
        m_watching = true;
        const QByteArray line = QByteArray(buffer).trimmed();
        if (line.startsWith("method call ")) {
            // The monitor also prints messages other than the matched calls, so the header line is
            // checked for the interface.
            inKeyCall = line.contains(kMutterSession);
            keycodeMatches = false;
        } else if (inKeyCall && line.startsWith("uint32 ")) {
            keycodeMatches = line.mid(7).toInt() == m_keycode;
        } else if (inKeyCall && line.startsWith("boolean ")) {
            inKeyCall = false;
            // The stall is counted only if the stop signal could be sent. This thread sleeps
            // meanwhile, so calls printed during a stall are read after it.
            if (keycodeMatches && line == "boolean true" && ::kill(m_backend, SIGSTOP) == 0) {
                ++m_stalls;
                std::this_thread::sleep_for(std::chrono::milliseconds(m_stallMs));
                ::kill(m_backend, SIGCONT);
            }
        }
    }
    std::fclose(lines);
}
