#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus bus of the test's own, from a dbus-daemon it starts and stops. Nothing can be started on it
// (it reads no service files): a name nobody owns stays unowned, where the session bus may start a
// real desktop portal, and no other test's services show up.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Why the bus could not be started, or empty.
    QString failure() const { return m_failure; }
    // Where other processes reach the bus (DBUS_SESSION_BUS_ADDRESS).
    QString address() const { return m_address; }

    // A connection of its own to the bus, with its own unique name; closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    QString m_failure;
};
