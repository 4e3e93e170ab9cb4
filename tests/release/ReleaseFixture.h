#pragma once

#include "tests/support/RunningProgram.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// What make-test-releases made with tools/release for these tests: builds 100 and 101 of version
// "1.0.<build>", updating from a feed on 127.0.0.1:port() and signed with a key of that run.
namespace TestReleases {

// Why the releases are not there, or empty.
QString missing();
QString archive(qint64 build);
QString package(qint64 build);
QString feed(qint64 build);
quint16 feedPort();
QString publicKey();
// The folder the archive of a build unpacks to.
QString archiveFolderName(qint64 build);

} // namespace TestReleases

// Unpacks a release archive into `folder` with the system's tar, as a user would; false on failure.
bool unpackArchive(const QString& archive, const QString& folder);

// Why a program cannot be run with the build tree and the dependency cache out of its reach here, or
// empty: that takes a private mount namespace (unshare, as root).
QString missingPrivateMounts();

// A release started as a user of another machine starts it: in a private mount namespace with an
// empty file system over the build tree and the dependency cache, in a home of its own (HOME, the
// XDG folders, a runtime folder). Its log goes to a file, so that a copy it starts in its place
// (an update's relaunch) logs there too and outlives this process's pipes.
class ReleaseProgram {
public:
    ReleaseProgram();
    ~ReleaseProgram();

    QString home() const;
    QString dataHome() const;
    void start(const QString& program, const QStringList& arguments = {});
    // Runs `program` to its end the same way ("--install"), giving its exit code and output.
    int run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    // Waits until the log holds `fragment` for the `count`th time.
    bool waitForLine(const QString& fragment, int timeoutMs, int count = 1) const;
    int lineCount(const QString& fragment) const;
    QString log() const;
    // The process this object started (the first program it runs, through the namespace).
    QProcess& process() { return m_process; }
    bool stop(int timeoutMs = 10'000);

private:
    RunningProgram m_user; // the home and the environment; its own process is never started
    QString m_logPath;
    QProcess m_process;
};

// The shared objects a process has mapped, by path.
QStringList mappedLibraries(qint64 pid);
// The libraries of that file name ("libX11.so.6.4.0") the archive takes from the system
// (packaging/base-libraries.txt).
bool fromBaseSystem(const QString& fileName);
// `libraries` that lie neither in `folder` nor, by name, in the base system.
QStringList foreignLibraries(const QStringList& libraries, const QString& folder);
// The processes whose executable is `program`.
QList<qint64> processesOf(const QString& program);
// Some top-level window of that process is shown on the X display.
bool showsWindow(qint64 pid);
