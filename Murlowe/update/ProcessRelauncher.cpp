#include "Murlowe/update/ProcessRelauncher.h"

#include <QCoreApplication>
#include <QProcess>

bool ProcessRelauncher::startNewInstance(const QString& program)
{
    // The new instance waits for this one to let go of the instance channel instead of handing
    // its start over to it.
    return QProcess::startDetached(program, {QStringLiteral("--relaunch")});
}

void ProcessRelauncher::terminate()
{
    QCoreApplication::quit();
}
