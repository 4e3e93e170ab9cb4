/*
 * Carries the command-line arguments of a later start to the instance already running, over a
 * local socket at a per-user path. The running side calls listen(), checks each peer's user and
 * emits argumentsReceived for each JSON array it accepts. The starting side calls handOver(),
 * which sends one line and waits for the acknowledgement, or holder(), which only asks the kernel
 * which process listens.
 */
#include "Murlowe/platform/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxMessageBytes = 64 * 1024;
const QByteArray kAcknowledgement = QByteArrayLiteral("ok\n");

// The kernel supplies the peer's user, so the check does not rest on anything the peer sends. A
// failed query counts as another user.
bool peerIsSameUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

InstanceChannel::~InstanceChannel()
{
    if (m_server)
        m_server->close();
}

QString InstanceChannel::defaultSocketPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("murlowe-instance"));
}

// True means the listener parsed the line, not that it has acted on it. Each wait gets the full
// timeout: with 1000 ms, connecting, writing and each read may take up to 1000 ms apiece.
bool InstanceChannel::handOver(const QStringList& arguments, const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // JSON escapes line breaks inside strings, so the newline appended below is the only one and
    // marks the end of the message.
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        reply += socket.readAll();
    }
    return reply == kAcknowledgement;
}

std::optional<qint64> InstanceChannel::holder(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Keeps a byte for the terminating zero: with Linux's 108-byte sun_path, a path may have at
    // most 107 bytes.
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return std::nullopt;
    // The kernel completes the connection for the listener without its help and records who it is.
    std::optional<qint64> pid;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.pid > 0)
        pid = credentials.pid;
    close(descriptor);
    return pid;
}

bool InstanceChannel::listen()
{
    if (m_server)
        return true;
    {
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(500))
            return false;
    }
    // Nobody answers: whatever is left at the path is a stale socket of an instance that died.
    QLocalServer::removeServer(m_socketPath);
    auto server = std::make_unique<QLocalServer>();
    // Must precede listen(), which applies the access options as it creates the socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_server = std::move(server);
    return true;
}

void InstanceChannel::accept(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Bytes that arrived before readyRead was connected may bring no further signal, so they are
    // read here.
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void InstanceChannel::readFrom(QLocalSocket* socket)
{
    // An incomplete line stays in the socket's buffer until more arrives; past 64 KiB without a
    // newline the connection is dropped.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessageBytes).trimmed();
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Dropped without an acknowledgement, so handOver() returns false at the other end.
    if (!document.isArray()) {
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue& value : document.array())
        arguments.append(value.toString());
    // Answered before the signal is emitted, so the waiting process does not depend on how long
    // the receivers take.
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(arguments);
}
