/*
 * Mounts a tmpfs over a temporary folder by running mount, and takes it off again with umount.
 * m_missing holds the reason for a failure and also tells the destructor whether there is a mount
 * to undo.
 */
#include "tests/support/SmallDisk.h"

#include <QProcess>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10'000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_folder.isValid()) {
        m_missing = QStringLiteral("no temporary folder");
        return;
    }
    const QString failure =
        run(QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
             QStringLiteral("size=%1").arg(bytes), QStringLiteral("murlowe-small-disk"), m_folder.path()});
    if (!failure.isEmpty())
        m_missing = QStringLiteral("a small disk cannot be mounted here: ") + failure;
}

SmallDisk::~SmallDisk()
{
    // This runs before m_folder is destroyed, so the folder is unmounted by the time QTemporaryDir
    // removes it.
    if (m_missing.isEmpty())
        run(QStringLiteral("umount"), {m_folder.path()});
}
