/*
 * Answers HTTP/1.1 requests on the loopback address for tests. Each accepted socket gets a buffer
 * and an idle timer; arriving bytes are gathered in the buffer, cut into whole requests and passed
 * to the handler as exchanges, which write the answer straight to the socket. An exchange may
 * outlive the handler call, so a count of unanswered ones is kept on the socket, and the idle
 * timer reads it before closing a connection. Accepting pauses at the connection limit and goes on
 * once a socket has disconnected.
 */
#include "tests/support/FakeHttpServer.h"

#include <QHostAddress>

namespace {

// Far above any test's body, and low enough that the offsets below cannot overflow.
constexpr qsizetype kMaxBodyBytes = qsizetype(1) << 30;
// The count sits on the socket because an exchange knows only its socket, and closeIfIdle() reads
// it from there.
constexpr const char* kPendingProperty = "murlowePendingExchanges";
// After a failed accept (out of descriptors) the listening socket stays readable; waiting a
// moment keeps the event loop from spinning on it.
constexpr int kAcceptRetryMs = 200;

} // namespace

QByteArray FakeHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

HttpExchange::HttpExchange(QTcpSocket* socket, RecordedRequest request)
    : m_socket(socket), m_request(std::move(request))
{
    if (m_socket)
        m_socket->setProperty(kPendingProperty, pendingOn(m_socket) + 1);
}

HttpExchange::~HttpExchange()
{
    // An exchange dropped without an answer sends nothing; it only stops holding its connection
    // busy.
    settle();
}

int HttpExchange::pendingOn(const QTcpSocket* socket)
{
    return socket->property(kPendingProperty).toInt();
}

void HttpExchange::settle()
{
    if (m_settled || !m_socket)
        return;
    // Set once, so that an answer followed by the destructor lowers the count by one and not by
    // two.
    m_settled = true;
    m_socket->setProperty(kPendingProperty, std::max(0, pendingOn(m_socket) - 1));
}

void HttpExchange::reply(int status, const QByteArray& body, const QByteArray& contentType,
                         const QList<std::pair<QByteArray, QByteArray>>& extraHeaders)
{
    if (!isOpen())
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + FakeHttpServer::reasonPhrase(status) + "\r\n";
    if (!body.isEmpty() && !contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    for (const auto& [name, value] : extraHeaders)
        head += name + ": " + value + "\r\n";
    // The connection stays open after the answer, so the client needs the length to find where the
    // body ends.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    m_socket->write(head + body);
    settle();
}

void HttpExchange::redirect(const QString& location)
{
    reply(302, {}, {}, {{"Location", location.toUtf8()}});
}

void HttpExchange::beginStream(int status, const QByteArray& contentType)
{
    if (!isOpen())
        return;
    // The exchange is not settled here: it stays counted until closeStream(), so a quiet stream
    // outlasts the idle timer.
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + FakeHttpServer::reasonPhrase(status) +
                    "\r\nContent-Type: " + contentType +
                    "\r\nCache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
}

void HttpExchange::streamChunk(const QByteArray& bytes)
{
    // An empty chunk would be written as size 0, which ends a chunked body.
    if (!isOpen() || bytes.isEmpty())
        return;
    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
    m_socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    m_socket->flush();
}

void HttpExchange::closeStream()
{
    if (!isOpen())
        return;
    m_socket->write("0\r\n\r\n");
    m_socket->flush();
    settle();
    m_socket->disconnectFromHost();
}

FakeHttpServer::FakeHttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            accept(socket);
    });
    connect(&m_server, &QTcpServer::acceptError, this, [this] {
        m_server.pauseAccepting();
        QTimer::singleShot(kAcceptRetryMs, this, &FakeHttpServer::resumeAccepting);
    });
}

bool FakeHttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void FakeHttpServer::close()
{
    // Closed first, because aborting a connected socket emits disconnected, whose slot calls
    // resumeAccepting(); that does nothing once the server no longer listens.
    m_server.close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->abort();
    m_connections.clear();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeHttpServer::accept(QTcpSocket* socket)
{
    // close() finds the sockets as direct children of this object.
    socket->setParent(this);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleTimeoutMs);
    connect(idle, &QTimer::timeout, this, [this, socket] { closeIfIdle(socket); });
    idle->start();
    Connection connection;
    connection.idle = idle;
    m_connections.insert(socket, connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { consume(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_connections.remove(socket);
        // Deleted later because the socket is still emitting this signal; its idle timer goes with
        // it.
        socket->deleteLater();
        resumeAccepting();
    });
    if (m_connections.size() >= m_limits.connections)
        m_server.pauseAccepting();
}

void FakeHttpServer::closeIfIdle(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    if (HttpExchange::pendingOn(socket) > 0) {
        // The timer is single-shot, so it is started again while an answer is owed.
        found->idle->start();
        return;
    }
    socket->abort();
}

void FakeHttpServer::resumeAccepting()
{
    if (m_server.isListening() && m_connections.size() < m_limits.connections)
        m_server.resumeAccepting();
}

void FakeHttpServer::consume(QTcpSocket* socket)
{
    {
        Connection& connection = m_connections[socket];
        connection.buffer += socket->readAll();
        connection.idle->start();
    }
    for (;;) {
        // The handler may close the connection, so it is looked up anew for each request.
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            return;
        QByteArray& buffer = found->buffer;
        // The end mark may be split over two reads, so the search steps back three bytes: if 100
        // scanned bytes end in CR LF CR, it starts at 97 and finds the mark once the last LF
        // arrives.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n", std::max<qsizetype>(0, found->scannedBytes - 3));
        if (headEnd < 0) {
            found->scannedBytes = buffer.size();
            if (buffer.size() > m_limits.headBytes) {
                m_connections.remove(socket);
                HttpExchange(socket, {}).reply(431, "request head too large", "text/plain");
                socket->disconnectFromHost();
            }
            return;
        }
        found->scannedBytes = 0;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype queryStart = target.indexOf('?');
        request.rawPath = queryStart < 0 ? target : target.left(queryStart);
        if (queryStart >= 0)
            request.query.setQuery(QString::fromUtf8(target.mid(queryStart + 1)));
        // Split before decoding, so an encoded slash stays inside its segment: "/a%2Fb/c" gives
        // "a/b" and "c". Empty segments are left out.
        for (const QByteArray& segment : request.rawPath.split('/')) {
            if (!segment.isEmpty())
                request.segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
        }
        // A repeated header keeps its last value, and lines without a name before a colon are
        // skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        bool lengthIsNumber = false;
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&lengthIsNumber);
        if (!lengthIsNumber || length < 0 || length > kMaxBodyBytes) {
            // The body's end cannot be found, so nothing after this head can be read either.
            m_connections.remove(socket);
            HttpExchange(socket, std::move(request)).reply(400, "malformed Content-Length", "text/plain");
            socket->disconnectFromHost();
            return;
        }
        // With the head's end at 50 and a length of 20, the body starts at 54 and the request is
        // whole at 74 bytes.
        if (buffer.size() < headEnd + 4 + length) {
            found->scannedBytes = headEnd; // the head is whole: found again at once when the body is in
            return;
        }
        request.body = buffer.mid(headEnd + 4, length);
        // Removed before the handler runs, since the handler may close the server and with it this
        // buffer. What remains is the start of the next request.
        buffer.remove(0, headEnd + 4 + length);
        m_handler(std::make_shared<HttpExchange>(socket, std::move(request)));
    }
}
