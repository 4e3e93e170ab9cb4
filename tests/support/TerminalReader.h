#pragma once

#include <QString>

// A shell script for a terminal under test: it switches the terminal to raw input, says it is
// ready, and writes the first `byteCount` bytes typed into it to a file, whole or not at all.
class TerminalReader {
public:
    TerminalReader(const QString& folder, qsizetype byteCount);

    // False when the script could not be written.
    bool written() const { return m_written; }
    QString script() const { return m_script; }
    bool ready() const;
    // What the terminal received, or empty while nothing has arrived.
    QString received() const;
    // Waits until something has arrived: what did, or empty where nothing did within the time.
    QString waitForReceived(int timeoutMs) const;

private:
    QString m_script;
    QString m_ready;
    QString m_received;
    bool m_written = false;
};
