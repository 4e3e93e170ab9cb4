#pragma once

#include "Murlowe/platform/UpdateRelauncher.h"

#include <QString>
#include <QStringList>
#include <functional>

// Restarts the application: a new process started detached with fixed arguments (no shell), then
// this one quits. The new process is told this one's identifier and begins only once this one has
// ended, so two copies never run side by side. Both restarts hand on the arguments that hold for
// every run (none that act once): `relaunch` starts the same program and quits whether or not the
// start worked (the user then starts it again by hand); an installed update starts its own program,
// told to come quietly when the update was installed silently.
// `relaunch` never cuts work under way (a dictation): asked meanwhile, it waits for the work's end.
class Relauncher final : public UpdateRelauncher {
public:
    struct Services {
        QString program;
        QStringList arguments;
        qint64 processId = 0;
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        std::function<void()> quit;
        // Whether work is under way that a restart would cut; nothing is, when unset.
        std::function<bool()> busy = {};
    };

    // What the new process is given to wait for this one ("--relaunch-after=PID").
    static inline const QString kWaitPrefix = QStringLiteral("--relaunch-after=");

    explicit Relauncher(Services services);

    // Restarts now, or once `busyEnded` says the work under way has ended.
    void relaunch();
    // The work that held a restart back has ended: the restart asked for meanwhile happens now.
    void busyEnded();
    bool isWaitingForIdle() const { return m_waitingForIdle; }

    bool startNewInstance(const QString& program, Arrival arrival) override;
    void terminate() override;

    // This program with `lastingArguments`, this process's identifier, QProcess::startDetached and
    // QCoreApplication::quit.
    static Services forThisProcess(QStringList lastingArguments);

private:
    QStringList waitForThisProcess() const;

    Services m_services;
    bool m_waitingForIdle = false;
};
