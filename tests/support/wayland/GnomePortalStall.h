#pragma once

#include <QString>
#include <atomic>
#include <sys/types.h>
#include <thread>

// The GNOME backend of the session's desktop portal (xdg-desktop-portal-gnome) stopped for a moment
// (SIGSTOP, then SIGCONT), as a busy machine stalls it, each time right after it has passed the press
// of one key on to mutter: a bus monitor shows its calls to mutter's remote-desktop session, read on
// a thread of its own so that the stop follows at once.
class GnomePortalStall {
public:
    GnomePortalStall(int evdevKeycode, int stallMs);
    ~GnomePortalStall();
    GnomePortalStall(const GnomePortalStall&) = delete;
    GnomePortalStall& operator=(const GnomePortalStall&) = delete;

    // Starts watching; false with the reason in why().
    bool start(int timeoutMs);
    // How many times the backend was stopped so far.
    int stalls() const { return m_stalls; }
    QString why() const { return m_why; }

private:
    void watch(int output);

    int m_keycode;
    int m_stallMs;
    pid_t m_backend = 0;
    pid_t m_monitor = 0;
    std::thread m_watcher;
    std::atomic<bool> m_watching = false;
    std::atomic<int> m_stalls = 0;
    QString m_why;
};
