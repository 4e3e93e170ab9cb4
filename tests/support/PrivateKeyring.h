#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A Secret Service of the test's own: gnome-keyring-daemon on a private bus, its keyring in a folder
// of its own, so it can be locked, stopped and started again without touching the keyring other
// tests share. The bus becomes this process's session bus (DBUS_SESSION_BUS_ADDRESS), so make it
// before anything in the process first talks to a keyring; until start() nothing answers there.
class PrivateKeyring {
public:
    enum class Unlock { withPassword, none };

    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Why the keyring cannot be used, or empty.
    QString failure() const { return m_failure; }

    // Starts the daemon, as a desktop's login does (its login keyring unlocked with the password,
    // made on the first start) or as the bus starts it on demand (the keyring stays locked). True
    // once it answers on the bus.
    bool start(Unlock unlock);
    // Ends the daemon; true once its name has left the bus.
    bool stop();
    // Locks the login keyring through the Secret Service's own call, as a screen lock does.
    bool lock();

private:
    bool answers();

    PrivateBus m_bus;
    QDBusConnection m_connection;
    QTemporaryDir m_home;
    QProcess m_daemon;
    QString m_failure;
};
