/*
 * Starts trayer as a child process for the object's lifetime and kills it on destruction. If
 * trayer is absent or fails to start, the reason is kept for missing().
 */
#include "tests/support/TrayHost.h"

#include <QStandardPaths>

TrayHost::TrayHost()
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
        m_missing = QStringLiteral("trayer (a tray host) is not installed (tools/bootstrap installs it)");
        return;
    }
    m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
    if (!m_process.waitForStarted())
        m_missing = QStringLiteral("trayer did not start: ") + m_process.errorString();
}

TrayHost::~TrayHost()
{
    m_process.kill();
    m_process.waitForFinished();
}
