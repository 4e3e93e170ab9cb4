#include "Murlowe/platform/Relauncher.h"

#include <QCoreApplication>
#include <QProcess>

Relauncher::Relauncher(Services services) : m_services(std::move(services)) {}

void Relauncher::relaunch()
{
    if (m_services.releaseInstance)
        m_services.releaseInstance();
    m_services.startDetached(m_services.program, m_services.arguments);
    m_services.quit();
}

bool Relauncher::startNewInstance(const QString& program)
{
    return m_services.startDetached(program, {QStringLiteral("--relaunch")});
}

void Relauncher::terminate()
{
    m_services.quit();
}

Relauncher::Services Relauncher::forThisProcess(std::function<void()> releaseInstance)
{
    return {
        .program = QCoreApplication::applicationFilePath(),
        .arguments = QCoreApplication::arguments().mid(1),
        .startDetached =
            [](const QString& program, const QStringList& arguments) {
                return QProcess::startDetached(program, arguments);
            },
        .releaseInstance = std::move(releaseInstance),
        .quit = [] { QCoreApplication::quit(); },
    };
}
