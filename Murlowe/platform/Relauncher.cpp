/*
 * Builds the command line of the next process and orders the hand-over: start first, quit second,
 * both put off while the busy callback says yes. A postponed request is a single flag, so several
 * requests during the same work still give one restart.
 */
#include "Murlowe/platform/Relauncher.h"

#include <QCoreApplication>
#include <QProcess>

Relauncher::Relauncher(Services services) : m_services(std::move(services)) {}

void Relauncher::relaunch()
{
    if (m_services.busy && m_services.busy()) {
        m_waitingForIdle = true;
        return;
    }
    m_waitingForIdle = false;
    startNewInstance(m_services.program, Arrival::asStarted);
    m_services.quit();
}

void Relauncher::busyEnded()
{
    // relaunch asks busy again, so if other work has begun by now the request stays pending until
    // the next call.
    if (m_waitingForIdle)
        relaunch();
}

bool Relauncher::startNewInstance(const QString& program, Arrival arrival)
{
    // With process id 4321 the list starts with "--relaunch-after=4321", followed by the lasting
    // arguments.
    QStringList arguments = waitForThisProcess() + m_services.arguments;
    if (arrival == Arrival::quietly)
        arguments.append(kQuietArrivalFlag);
    return m_services.startDetached(program, arguments);
}

void Relauncher::terminate()
{
    m_services.quit();
}

QStringList Relauncher::waitForThisProcess() const
{
    return {kWaitPrefix + QString::number(m_services.processId)};
}

Relauncher::Services Relauncher::forThisProcess(QStringList lastingArguments)
{
    return {
        .program = QCoreApplication::applicationFilePath(),
        .arguments = std::move(lastingArguments),
        .processId = QCoreApplication::applicationPid(),
        .startDetached =
            [](const QString& program, const QStringList& arguments) {
                return QProcess::startDetached(program, arguments);
            },
        .quit = [] { QCoreApplication::quit(); },
    };
}
