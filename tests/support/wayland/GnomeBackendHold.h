#pragma once

#include <QString>
#include <QTemporaryDir>

// The GNOME backend of the session's desktop portal (xdg-desktop-portal-gnome) started again with a
// library of the test's (GnomeBackendHoldPreload) that stops its main loop, as a busy machine stalls
// it, for `pressHeldMs` before it passes the press of the paste key on to mutter, and for
// `releaseHeldMs` between that press and the key's release: the portal has answered both calls long
// before. The backend is started by the bus: the activation environment carries the library for this
// one start. A session a program opened with the backend before is gone with it, so the hold starts
// before the program asks for its keys. When the hold goes, the backend is started again as it was.
class GnomeBackendHold {
public:
    GnomeBackendHold(int pressHeldMs, int releaseHeldMs);
    ~GnomeBackendHold();
    GnomeBackendHold(const GnomeBackendHold&) = delete;
    GnomeBackendHold& operator=(const GnomeBackendHold&) = delete;

    // Restarts the backend with the hold; false with the reason in why().
    bool start(int timeoutMs);
    // How many releases the backend has held so far.
    int holds() const;
    QString why() const { return m_why; }

private:
    bool restartBackend(const QString& preload, int timeoutMs);

    int m_pressHeldMs;
    int m_releaseHeldMs;
    QTemporaryDir m_folder;
    bool m_started = false;
    QString m_why;
};
