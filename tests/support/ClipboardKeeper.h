#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

// A clipboard manager on the X display of tools/test-env, as the simplest of them behave: it holds
// the CLIPBOARD with its last item, and the moment the clipboard goes empty it takes it back. It
// runs on a connection and a thread of its own, so it answers while the test's thread waits.
class ClipboardKeeper {
public:
    explicit ClipboardKeeper(QByteArray lastItem);
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // Why it cannot run here, or empty.
    QString missing() const { return m_missing; }
    // How often it took the clipboard back.
    int reclaims() const { return m_reclaims; }

    // What the CLIPBOARD holds as UTF-8 text, asked from another connection; the thread that calls
    // it keeps the Qt event loop turning meanwhile, so that a clipboard of this process answers too.
    static std::optional<QString> readClipboard(int timeoutMs);

private:
    void run();

    QByteArray m_lastItem;
    QString m_missing;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reclaims{0};
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::thread m_thread;
};
