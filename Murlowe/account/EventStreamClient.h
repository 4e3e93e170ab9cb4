#pragma once

#include "Murlowe/account/EventStreamLineReader.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QNetworkReply;

// Keeps one server-sent-event connection to "api/v1/events" open while it runs, hands each event's
// type to onEvent and each established connection to onConnect, and reconnects: at once after a
// 401 answered by a token refresh (once), after 1, 2, 4 … 30 s when attempts fail, and after 1 s
// when a connection ends. A connection whose line or event outgrows the reader's limits is dropped
// and counts as a failed attempt. A token that cannot be read or refreshed is logged the first time
// only, until a connection succeeds. Lives on the main thread.
class EventStreamClient : public QObject {
    Q_OBJECT
public:
    using CurrentToken = std::function<QFuture<std::optional<QString>>()>;
    using RefreshToken = std::function<QFuture<QString>()>;
    using OnEvent = std::function<void(const QString& type)>;
    using OnConnect = std::function<void()>;
    // Calls `resume` after `seconds` unless the pause is abandoned; tests replace it.
    using Pause = std::function<void(int seconds, QObject* context, std::function<void()> resume)>;

    EventStreamClient(CurrentToken currentToken, RefreshToken refreshToken, OnEvent onEvent,
                      OnConnect onConnect, QObject* parent = nullptr);
    ~EventStreamClient() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    void setPause(Pause pause) { m_pause = std::move(pause); }
    static constexpr int kMaxBackoffSeconds = 30;

private:
    void attempt();
    void connectWith(const QString& token);
    void onHeaders();
    void onRefused(int status);
    void onReadable();
    void onFinished();
    void pauseThenAttempt();
    enum class TokenStep { read, refresh };
    void backOffWithoutToken(TokenStep step, const std::exception& failure);
    void dropReply();
    bool isCurrent(quint64 generation) const { return m_running && generation == m_generation; }

    CurrentToken m_currentToken;
    RefreshToken m_refreshToken;
    OnEvent m_onEvent;
    OnConnect m_onConnect;
    Pause m_pause;

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    EventStreamLineReader m_lines;
    bool m_running = false;
    bool m_connected = false;
    quint64 m_generation = 0; // bumped by stop() and start(): late callbacks of an older run do nothing
    int m_backoffSeconds = 1;
    int m_consecutive401s = 0;
    unsigned m_tokenFailuresSaid = 0; // bits of TokenStep, cleared by a connection and by start()
    // Set by a drop for an oversized line: the next connection keeps the grown back-off, so a
    // stream that overflows each time is not reopened every second.
    bool m_keepBackoff = false;
};
