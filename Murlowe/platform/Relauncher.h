#pragma once

#include "Murlowe/platform/UpdateRelauncher.h"

#include <QString>
#include <QStringList>
#include <functional>

// Restarts the application: a new process started detached with fixed arguments (no shell), then
// this one quits. `relaunch` starts the same program with the same arguments once this one has let
// go of its instance, and quits whether or not the start worked (the user then starts it again by
// hand); an installed update starts its own program, which waits for this one to let go.
class Relauncher final : public UpdateRelauncher {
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

    // `program` with "--relaunch", so it waits for this one to let go of the instance channel
    // instead of handing its start over to it.
    bool startNewInstance(const QString& program) override;
    void terminate() override;

    // This process's program and arguments, QProcess::startDetached and QCoreApplication::quit.
    static Services forThisProcess(std::function<void()> releaseInstance);

private:
    Services m_services;
};
