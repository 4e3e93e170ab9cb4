#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Restarts the application: a new process of the same program with the same arguments, started
// detached with fixed arguments (no shell), then this one quits. Whether or not the start worked,
// this process quits; the user then starts it again by hand.
class Relauncher {
public:
    struct Services {
        QString program;
        QStringList arguments;
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // Gives up what would make the new process hand over to this one and exit (the single-instance
        // socket); runs before the start.
        std::function<void()> releaseInstance;
        std::function<void()> quit;
    };

    explicit Relauncher(Services services);

    void relaunch();

    // This process's program and arguments, QProcess::startDetached and QCoreApplication::quit.
    static Services forThisProcess(std::function<void()> releaseInstance);

private:
    Services m_services;
};
