#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A real terminal emulator on the X display of tools/test-env, run for one test and closed after
// it. Without a window manager there, the test gives the terminal the input focus itself.
class TerminalWindow {
public:
    // `program` is looked up on PATH; `windowClass` is the class part of its WM_CLASS.
    TerminalWindow(QString program, QStringList arguments, QString windowClass);
    ~TerminalWindow();
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    // Why the terminal cannot run here, or empty.
    QString missing() const;

    // Starts the terminal, waits for its window to show and gives it the input focus.
    bool open(int timeoutMs);
    // Its window still has the input focus.
    bool hasFocus() const;

private:
    unsigned long findWindow() const;

    struct Connection;
    QString m_program;
    QStringList m_arguments;
    QString m_windowClass;
    QProcess m_process;
    unsigned long m_window = 0;
    std::unique_ptr<Connection> m_connection;
};
