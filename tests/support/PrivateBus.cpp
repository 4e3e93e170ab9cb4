/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and reads back the
 * address it prints. Construction ends with either an address or a failure text. The names of
 * opened connections are kept, so that they can be closed before the daemon is stopped.
 */
#include "PrivateBus.h"

#include <QFile>

PrivateBus::PrivateBus()
{
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!m_folder.isValid() || !file.open(QIODevice::WriteOnly)) {
        m_failure = QStringLiteral("no folder for a private bus");
        return;
    }
    file.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(m_folder.filePath(QStringLiteral("bus")))
            .toUtf8());
    file.close();
    // Without forking, the daemon stays the child that m_daemon can terminate. Descriptor 1 is its
    // standard output, read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    while (m_daemon.waitForReadyRead(5'000) || m_daemon.canReadLine()) {
        // Output can arrive in pieces, so only a whole line is taken as the address.
        if (m_daemon.canReadLine()) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
            break;
        }
    }
    if (m_address.isEmpty())
        m_failure = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
}

PrivateBus::~PrivateBus()
{
    // Qt holds a named connection open until it is told to let go of the name.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5'000);
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
