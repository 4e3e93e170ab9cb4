#pragma once

#include <QString>
#include <QTemporaryDir>

// A backend of the session's desktop portal started again with a library of the test's (LD_PRELOAD)
// that holds its main loop for `heldMs` each time it lets go of a key that repeats right after passing
// that key's press on to the compositor: a backend stalled exactly between the paste key's press and its
// release. The backend is started by the bus: the activation environment carries the library for this
// one start. A session a program opened with the backend before is gone with it, so the hold starts
// before the program asks for its keys. When the hold goes, the backend is started again as it was.
class PortalBackendHold {
public:
    // `backend`: the backend's bus name; `preload`: the library.
    PortalBackendHold(QString backend, QString preload, int heldMs);
    ~PortalBackendHold();
    PortalBackendHold(const PortalBackendHold&) = delete;
    PortalBackendHold& operator=(const PortalBackendHold&) = delete;

    // Restarts the backend with the hold; false with the reason in why().
    bool start(int timeoutMs);
    // How many times the backend has held a release so far.
    int holds() const;
    QString why() const { return m_why; }

private:
    bool restartBackend(const QString& preload, int timeoutMs);

    QString m_backend;
    QString m_preload;
    int m_heldMs;
    QTemporaryDir m_folder;
    bool m_started = false;
    QString m_why;
};
