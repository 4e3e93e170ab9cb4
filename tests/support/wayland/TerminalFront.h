#pragma once

#include "tests/support/TerminalReader.h"
#include "tests/support/wayland/PasteTarget.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// A terminal emulator of the desktop under test, which the compositor focuses as any new window, with a
// shell in it that reads the first `byteCount` bytes typed (TerminalReader). GTK and Qt terminals run as
// native Wayland windows unless GDK_BACKEND or QT_QPA_PLATFORM says otherwise; the shell runs in a UTF-8
// locale.
class TerminalFront final : public PasteTarget {
public:
    struct Terminal {
        const char* name;
        const char* program;
        // The arguments before the shell's command line, and whether that goes as one argument.
        QStringList arguments;
        bool commandAsOneArgument = false;
        QString gdkBackend = QStringLiteral("wayland");
        QString qtPlatform = QStringLiteral("wayland");
    };

    TerminalFront(const Terminal& terminal, qsizetype byteCount);
    ~TerminalFront() override;
    TerminalFront(const TerminalFront&) = delete;
    TerminalFront& operator=(const TerminalFront&) = delete;

    QString missing() const override;
    // Starts it and waits until its shell is reading.
    bool open(int timeoutMs) override;
    QString waitForArrival(int timeoutMs) override { return m_reader->waitForReceived(timeoutMs); }
    QString why() const override;

private:
    Terminal m_terminal;
    QTemporaryDir m_folder;
    std::unique_ptr<TerminalReader> m_reader;
    QProcess m_process;
    QByteArray m_output;
};

// A terminal by its name, in a test's output.
inline void PrintTo(const TerminalFront::Terminal& terminal, std::ostream* out)
{
    *out << terminal.name;
}
