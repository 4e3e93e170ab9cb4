#include "tests/support/FakeHttpServer.h"

#include <QHostAddress>

namespace {

// Far above any test's body, and low enough that the offsets below cannot overflow.
constexpr qsizetype kMaxBodyBytes = qsizetype(1) << 30;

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
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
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
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    m_socket->write(head + body);
}

void HttpExchange::redirect(const QString& location)
{
    reply(302, {}, {}, {{"Location", location.toUtf8()}});
}

void HttpExchange::beginStream(int status, const QByteArray& contentType)
{
    if (!isOpen())
        return;
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + FakeHttpServer::reasonPhrase(status) +
                    "\r\nContent-Type: " + contentType +
                    "\r\nCache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
}

void HttpExchange::streamChunk(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    m_socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    m_socket->flush();
}

void HttpExchange::closeStream()
{
    if (!isOpen())
        return;
    m_socket->write("0\r\n\r\n");
    m_socket->flush();
    m_socket->disconnectFromHost();
}

FakeHttpServer::FakeHttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            accept(socket);
    });
}

bool FakeHttpServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void FakeHttpServer::close()
{
    m_server.close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        socket->abort();
    m_buffers.clear();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeHttpServer::accept(QTcpSocket* socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { consume(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

void FakeHttpServer::consume(QTcpSocket* socket)
{
    m_buffers[socket] += socket->readAll();
    for (;;) {
        // The handler may close the connection, so the buffer is looked up anew for each request.
        const auto found = m_buffers.find(socket);
        if (found == m_buffers.end())
            return;
        QByteArray& buffer = found.value();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype queryStart = target.indexOf('?');
        request.rawPath = queryStart < 0 ? target : target.left(queryStart);
        if (queryStart >= 0)
            request.query.setQuery(QString::fromUtf8(target.mid(queryStart + 1)));
        for (const QByteArray& segment : request.rawPath.split('/')) {
            if (!segment.isEmpty())
                request.segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
        }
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
            m_buffers.remove(socket);
            HttpExchange(socket, std::move(request)).reply(400, "malformed Content-Length", "text/plain");
            socket->disconnectFromHost();
            return;
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_handler(std::make_shared<HttpExchange>(socket, std::move(request)));
    }
}
