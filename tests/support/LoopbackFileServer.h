#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QThread>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>

// A plain HTTP/1.1 file server on 127.0.0.1 that serves canned bodies by path, runs on a thread of
// its own (so tests may block while it answers) and can misbehave on purpose.
class LoopbackFileServer {
public:
    struct Response {
        QByteArray body;
        int status = 200;
        bool sendLength = true; // without it the body ends when the connection closes
        std::optional<qint64> declaredLength = std::nullopt; // a Content-Length other than the body's size
        bool stall = false; // send the headers and half the body, then nothing
        bool held = false;  // answer only after release(path)
        int trickleMs = 0;  // send the body in kTrickleParts parts this far apart (with stall, half of them)
        QByteArray location = {}; // sent as the Location header (give a 3xx status with it)
        QList<std::pair<QByteArray, QByteArray>> headers = {}; // further header lines, as given
    };

    static constexpr int kTrickleParts = 8;

    // A redirect to `target` (a path on this server or an absolute address), as the model hosts send.
    static Response redirectTo(const QString& target, int status = 302);

    // On `port` when given: a server that comes back where it was before.
    explicit LoopbackFileServer(quint16 port = 0);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    // "http://127.0.0.1:<port>/"
    QUrl baseUrl() const;

    // Serves `response` at "/" + path; unknown paths get 404. A HEAD request gets the headers only.
    void serve(const QString& path, const Response& response);
    void release(const QString& path);

    int requestCount(const QString& path) const;
    // Waits up to `timeoutMs` until `path` was asked for `count` times.
    bool waitForRequests(const QString& path, int count, int timeoutMs = 10'000) const;

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
};
