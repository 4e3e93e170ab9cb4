#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

// A clipboard manager on the X display of tools/test-env, as the simplest of them behave: it holds
// the CLIPBOARD with its last item, and the moment the clipboard goes empty it takes it back. Or,
// given another selection and `whenAnotherOwnerSetsIt`, a program that keeps that selection for
// itself and takes it back from every other owner at once. Or, with `withACopy`, a manager that takes
// the selection over after every copy, holding a copy of the text the new owner set. It runs on a connection
// and a thread of its own, so it answers while the test's thread waits.
class ClipboardKeeper {
public:
    enum class Reclaim { whenEmptied, whenAnotherOwnerSetsIt, withACopy };

    explicit ClipboardKeeper(QByteArray lastItem, const char* selection = "CLIPBOARD",
                             Reclaim reclaim = Reclaim::whenEmptied);
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // Why it cannot run here, or empty.
    QString missing() const { return m_missing; }
    // How often it took the selection back.
    int reclaims() const { return m_reclaims; }

    // What the CLIPBOARD holds as UTF-8 text, asked from another connection; the thread that calls
    // it keeps the Qt event loop turning meanwhile, so that a clipboard of this process answers too.
    static std::optional<QString> readClipboard(int timeoutMs);

private:
    void run();

    QByteArray m_lastItem;
    Reclaim m_reclaim;
    QString m_missing;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reclaims{0};
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::thread m_thread;
};
