#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The built murlowe (or a test build of it), started as a user would start it, with a private home
// of its own (XDG data, config and state folders under one temporary folder) and its log lines
// collected from stderr.
class RunningProgram {
public:
    explicit RunningProgram(QString program = programPath());
    ~RunningProgram();

    static QString programPath();
    // The folder the program keeps its files in ($XDG_DATA_HOME/Murlowe of its home).
    QString dataDirectory() const;
    QString configDirectory() const;
    QString stateDirectory() const;
    QProcessEnvironment environment() const;
    // Adds to the environment of the launches that follow.
    void setEnvironmentValue(const QString& name, const QString& value);

    // The texts of the dictation history, newest first.
    QStringList historyTexts() const;
    // What the recording indicator has logged so far.
    QString overlayLog() const;

    // Another launch with the same home and display (a reopen, or a sign-in callback).
    int launchAgain(const QStringList& arguments, int timeoutMs = 10000) const;

    void start(const QStringList& arguments = {});
    // Asks the program to quit (SIGTERM), as the session does at log-out; true once it has exited.
    bool stop(int timeoutMs = 10'000);
    // Ends the program at once with SIGKILL, as a crash or a power cut would.
    bool killNow(int timeoutMs = 10'000);
    // Waits for a line of the latest start.
    bool waitForLine(const QString& fragment, int timeoutMs);
    bool waitForExit(int timeoutMs);
    // Every line of every start so far.
    QStringList lines() const { return m_lines; }
    QProcess& process() { return m_process; }

private:
    void readLines();

    QString m_program;
    QTemporaryDir m_home;
    QProcessEnvironment m_extraEnvironment;
    QProcess m_process;
    QStringList m_lines;
    qsizetype m_firstLineOfRun = 0;
    QByteArray m_partial;
};
