/*
 * Runs gnome-keyring-daemon on a private bus with a temporary home, and watches it through a bus
 * connection of its own. The constructor notes what is missing as a failure, after which start()
 * refuses to run. Starting and stopping both wait for the service name to appear on the bus or
 * leave it, not just for the process.
 */
#include "PrivateKeyring.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kLoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
constexpr int kWaitMs = 10'000;

} // namespace

PrivateKeyring::PrivateKeyring() : m_connection(m_bus.connect(QStringLiteral("murlowe-private-keyring")))
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        m_failure = QStringLiteral("gnome-keyring-daemon is not installed (tools/bootstrap installs it)");
    else if (!m_bus.failure().isEmpty())
        m_failure = m_bus.failure();
    else if (!m_home.isValid())
        m_failure = QStringLiteral("no folder for a private keyring");
    if (!m_failure.isEmpty())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    for (const char* folder : {"data", "config", "run"})
        QDir().mkpath(m_home.filePath(QString::fromLatin1(folder)));
    // A runtime folder has to be accessible to its owner alone under the XDG rules.
    QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

bool PrivateKeyring::answers()
{
    // The connection is tested first, because interface() gives null on one that is not connected.
    return m_connection.isConnected() && m_connection.interface()->isServiceRegistered(kService).value();
}

bool PrivateKeyring::start(Unlock unlock)
{
    // A second start while the daemon runs is refused; stop() has to come first.
    if (!m_failure.isEmpty() || m_daemon.state() != QProcess::NotRunning)
        return false;
    // Copied from the system so that things like PATH survive; only the bus and the folders are
    // replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlock == Unlock::withPassword)
        arguments.append(QStringLiteral("--unlock"));
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_daemon.waitForStarted(kWaitMs))
        return false;
    // Written without a newline, which would count as part of the password.
    if (unlock == Unlock::withPassword)
        m_daemon.write("murlowe-test");
    // The daemon reads the password up to the end of its input, so it would keep waiting if the
    // channel stayed open.
    m_daemon.closeWriteChannel();
    // The name on the bus is not enough: the login keyring's file must exist too. Events are
    // processed during the wait.
    const QString keyring = m_home.filePath(QStringLiteral("data/keyrings/login.keyring"));
    return QTest::qWaitFor([&] { return answers() && QFile::exists(keyring); }, kWaitMs);
}

bool PrivateKeyring::stop()
{
    // Nothing to stop counts as stopped, so the destructor may call this at any point.
    if (m_daemon.state() == QProcess::NotRunning)
        return true;
    m_daemon.terminate();
    // The bus may notice the loss of the name a little after the process has ended, hence two
    // waits.
    return m_daemon.waitForFinished(kWaitMs) && QTest::qWaitFor([&] { return !answers(); }, kWaitMs);
}

bool PrivateKeyring::lock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("Lock"));
    // The call takes a list of objects and answers with those it locked. An error, or a reply that
    // leaves out the login collection, gives false.
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginCollection)});
    const QDBusMessage answer = m_connection.call(call, QDBus::Block, kWaitMs);
    return answer.type() == QDBusMessage::ReplyMessage &&
           qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().value(0))
               .contains(QDBusObjectPath(kLoginCollection));
}
