#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

// One HTTP/1.1 request as a loopback server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray rawPath;   // the target's path exactly as sent, percent-encoding kept, no query
    QStringList segments; // the path's segments, each percent-decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QStringList jsonKeys() const { return json().keys(); }
};

// A request waiting for its answer. Answers go out in the order the requests came, one per request.
// Until it is answered (or dropped) its connection counts as busy and is never closed for idling.
class HttpExchange {
public:
    HttpExchange(QTcpSocket* socket, RecordedRequest request);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    const RecordedRequest& request() const { return m_request; }
    bool isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    void reply(int status, const QByteArray& body = {}, const QByteArray& contentType = "application/json",
               const QList<std::pair<QByteArray, QByteArray>>& extraHeaders = {});
    void replyJson(int status, const QJsonDocument& document)
    {
        reply(status, document.toJson(QJsonDocument::Compact));
    }
    void redirect(const QString& location);

    // A chunked streaming answer, kept open until closeStream().
    void beginStream(int status, const QByteArray& contentType);
    void streamChunk(const QByteArray& bytes);
    void closeStream();

    // Exchanges on the connection still waiting for their answer.
    static int pendingOn(const QTcpSocket* socket);

private:
    void settle();

    QPointer<QTcpSocket> m_socket;
    RecordedRequest m_request;
    bool m_settled = false;
};

// A bare HTTP/1.1 server on 127.0.0.1 that parses requests (keep-alive, Content-Length bodies)
// and hands each to a handler. It stays bounded against a misbehaving client when run by hand: a
// request head is limited in size, the number of connections is capped, and a connection that
// sends nothing while no answer is owed to it is closed after a while.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(std::shared_ptr<HttpExchange>)>;

    explicit FakeHttpServer(Handler handler, QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    // Stops listening and drops every open connection, as a server that went down.
    void close();
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const;

    static QByteArray reasonPhrase(int status);

    struct Limits {
        qsizetype headBytes = 64 * 1024;
        int connections = 256;
        int idleTimeoutMs = 120'000;
    };
    // Applies to connections accepted from then on.
    void setLimits(const Limits& limits) { m_limits = limits; }

private:
    struct Connection {
        QByteArray buffer;
        qsizetype scannedBytes = 0; // where the search for the head's end goes on
        QTimer* idle = nullptr;
    };

    void accept(QTcpSocket* socket);
    void consume(QTcpSocket* socket);
    void closeIfIdle(QTcpSocket* socket);
    void resumeAccepting();

    Handler m_handler;
    Limits m_limits;
    QTcpServer m_server;
    QHash<QTcpSocket*, Connection> m_connections;
};
