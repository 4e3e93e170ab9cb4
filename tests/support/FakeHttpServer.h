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
class HttpExchange {
public:
    HttpExchange(QTcpSocket* socket, RecordedRequest request)
        : m_socket(socket), m_request(std::move(request))
    {
    }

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

private:
    QPointer<QTcpSocket> m_socket;
    RecordedRequest m_request;
};

// A bare HTTP/1.1 server on 127.0.0.1 that parses requests (keep-alive, Content-Length bodies)
// and hands each to a handler.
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

private:
    void accept(QTcpSocket* socket);
    void consume(QTcpSocket* socket);

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
