#include "Murlowe/update/ProcessRelauncher.h"

#include <QCoreApplication>
#include <QProcess>

bool ProcessRelauncher::startNewInstance(const QString& program)
{
    return QProcess::startDetached(program, {});
}

void ProcessRelauncher::terminate()
{
    QCoreApplication::quit();
}
