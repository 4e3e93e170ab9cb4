/*
 * Answers HTTP requests from a table of canned responses, through a worker whose sockets and
 * timers live on a thread of their own. Callers reach it by two routes: the table and the request
 * counts are used directly under a mutex, while listening, releasing and teardown run on the
 * worker's thread and block the caller until done. A request is read to the end of its headers,
 * counted, then answered or parked until its path is released. Each connection serves one request.
 */
#include "tests/support/LoopbackFileServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <condition_variable>
#include <mutex>

class LoopbackFileServer::Worker : public QObject {
public:
    quint16 listen(quint16 port)
    {
        // Made here and not in a constructor, because this runs on the worker's thread, where the
        // server and its sockets must live. Port 0 lets the system choose, so the port really
        // bound is returned.
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, port);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
        return m_server->serverPort();
    }

    void serve(const QString& path, const Response& response)
    {
        std::lock_guard lock(m_mutex);
        m_responses.insert(path, response);
    }

    void release(const QString& path)
    {
        {
            std::lock_guard lock(m_mutex);
            // Cleared before the parked sockets are answered, so a request that comes later is not
            // parked again.
            m_responses[path].held = false;
        }
        // m_held needs no lock, as only code on the worker's thread touches it.
        const QList<QTcpSocket*> waiting = m_held.values(path);
        m_held.remove(path);
        for (QTcpSocket* socket : waiting)
            answer(socket, path);
    }

    int requestCount(const QString& path) const
    {
        std::lock_guard lock(m_mutex);
        return m_counts.value(path);
    }

    bool waitForRequests(const QString& path, int count, int timeoutMs) const
    {
        std::unique_lock lock(m_mutex);
        // The wait gives up the mutex, so the worker can go on counting. Requests counted before
        // the call satisfy it at once.
        return m_requestSeen.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return m_counts.value(path) >= count; });
    }

private:
    void accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        // The headers may arrive in several pieces, so the handler keeps what it has read between
        // calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // One request per connection: bytes after the headers must not be counted as another.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            // "GET /a/b HTTP/1.1" gives the path "a/b", without the leading slash that the table's
            // keys lack too.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path =
                requestLine.size() >= 2 ? QString::fromUtf8(requestLine[1].mid(1)) : QString();
            const bool headOnly = requestLine.value(0) == "HEAD";
            bool held = false;
            {
                // The flag is copied so that the lock is free again before answering:
                // responseFor() takes the same mutex, which is not recursive.
                std::lock_guard lock(m_mutex);
                m_counts[path] += 1;
                held = m_responses.contains(path) && m_responses[path].held;
            }
            m_requestSeen.notify_all();
            if (headOnly)
                answerHead(socket, path);
            else if (held)
                m_held.insert(path, socket);
            else
                answer(socket, path);
        });
    }

    // Part `part` now, the next one later; a client sees its download progress step by step.
    void trickle(QTcpSocket* socket, const Response& response, int part)
    {
        const qsizetype size = response.body.size();
        // Both ends are worked out from the whole size, so rounding loses no byte: 10 bytes in 8
        // parts are cut at 0, 1, 2, 3, 5, 6, 7, 8 and 10.
        const qsizetype from = size * part / kTrickleParts;
        socket->write(response.body.mid(from, size * (part + 1) / kTrickleParts - from));
        // With a stall the last part is number 3, so four of the eight are sent.
        const int last = response.stall ? kTrickleParts / 2 - 1 : kTrickleParts - 1;
        if (part < last) {
            // The socket is the timer's context, so the remaining parts are dropped if it is
            // destroyed.
            QTimer::singleShot(response.trickleMs, socket,
                               [this, socket, response, part] { trickle(socket, response, part + 1); });
            return;
        }
        if (response.stall)
            return; // left open and silent until the server goes
        closeWhenWritten(socket);
    }

    Response responseFor(const QString& path) const
    {
        // Returns a copy, so a response being trickled stays the same when serve() replaces it.
        std::lock_guard lock(m_mutex);
        return m_responses.value(path, Response{.body = "not found", .status = 404});
    }

    static QByteArray headOf(const Response& response)
    {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
        // A declared length wins over the real one, so the headers can promise more or fewer bytes
        // than follow.
        if (response.sendLength)
            head += "Content-Length: " +
                    QByteArray::number(response.declaredLength.value_or(response.body.size())) + "\r\n";
        if (!response.location.isEmpty())
            head += "Location: " + response.location + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        return head + "Content-Type: application/octet-stream\r\n\r\n";
    }

    static void closeWhenWritten(QTcpSocket* socket)
    {
        // Called after the last write. The socket closes only once its buffer is empty, which also
        // marks the end of a body sent without a length.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    }

    void answerHead(QTcpSocket* socket, const QString& path)
    {
        socket->write(headOf(responseFor(path)));
        closeWhenWritten(socket);
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        const Response response = responseFor(path);
        socket->write(headOf(response));
        if (response.trickleMs > 0) {
            trickle(socket, response, 0);
            return;
        }
        if (response.stall) {
            socket->write(response.body.left(response.body.size() / 2));
            return; // left open and silent until the server goes
        }
        socket->write(response.body);
        closeWhenWritten(socket);
    }

    QTcpServer* m_server = nullptr;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestSeen;
    QHash<QString, Response> m_responses;
    QHash<QString, int> m_counts;
    QMultiHash<QString, QTcpSocket*> m_held;
};

LoopbackFileServer::LoopbackFileServer(quint16 port)
{
    m_worker = new Worker;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the worker listens, so m_port is set before anyone can ask for baseUrl().
    QMetaObject::invokeMethod(
        m_worker, [this, port] { m_port = m_worker->listen(port); }, Qt::BlockingQueuedConnection);
}

LoopbackFileServer::~LoopbackFileServer()
{
    // The worker must die on its own thread, together with its sockets. This needs the event loop
    // still running, so quit() comes after.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

LoopbackFileServer::Response LoopbackFileServer::redirectTo(const QString& target, int status)
{
    return Response{.body = {}, .status = status, .location = target.toUtf8()};
}

QUrl LoopbackFileServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

void LoopbackFileServer::serve(const QString& path, const Response& response)
{
    m_worker->serve(path, response);
}

void LoopbackFileServer::release(const QString& path)
{
    QMetaObject::invokeMethod(
        m_worker, [this, path] { m_worker->release(path); }, Qt::BlockingQueuedConnection);
}

int LoopbackFileServer::requestCount(const QString& path) const
{
    return m_worker->requestCount(path);
}

bool LoopbackFileServer::waitForRequests(const QString& path, int count, int timeoutMs) const
{
    return m_worker->waitForRequests(path, count, timeoutMs);
}
