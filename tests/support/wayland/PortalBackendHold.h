#pragma once

#include <QString>
#include <QTemporaryDir>

// A backend of the session's desktop portal started again with a library of the test's (LD_PRELOAD:
// GnomeBackendHoldPreload, KdeBackendHoldPreload) that stops its main loop, as a busy machine stalls it,
// for `pressHeldMs` before it passes the press of the paste key on to the compositor, and for
// `releaseHeldMs` between that press and the key's release: the portal has answered both calls long
// before. The backend is started by the bus: the activation environment carries the library for this
// one start. A session a program opened with the backend before is gone with it, so the hold starts
// before the program asks for its keys. When the hold goes, the backend is started again as it was.
class PortalBackendHold {
public:
    // `backend`: the backend's bus name; `preload`: the library.
    PortalBackendHold(QString backend, QString preload, int pressHeldMs, int releaseHeldMs);
    ~PortalBackendHold();
    PortalBackendHold(const PortalBackendHold&) = delete;
    PortalBackendHold& operator=(const PortalBackendHold&) = delete;

    // Restarts the backend with the hold; false with the reason in why().
    bool start(int timeoutMs);
    // How many releases the backend has held so far.
    int holds() const;
    QString why() const { return m_why; }

private:
    bool restartBackend(const QString& preload, int timeoutMs);

    QString m_backend;
    QString m_preload;
    int m_pressHeldMs;
    int m_releaseHeldMs;
    QTemporaryDir m_folder;
    bool m_started = false;
    QString m_why;
};
