/*
 * Runs a loop of token, connection and pause for as long as the client is started. attempt obtains
 * a token and connectWith opens the request; the reply's signals then lead through onHeaders and
 * onReadable to onFinished, which goes back to attempt through onRefused or pauseThenAttempt. The
 * asynchronous steps capture m_generation and check isCurrent before they act, so a stop, or a
 * stop followed by a start, silences the older run. The back-off, 401 count and logged-failure
 * bits outlive a single connection and are reset by a successful one or by start.
 */
#include "Murlowe/account/EventStreamClient.h"

#include "Murlowe/account/APIConfig.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/platform/SystemLog.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// One hour in milliseconds. Qt aborts a transfer when no bytes arrive for this long, so a silent
// connection finishes and is opened again.
constexpr int kStreamTimeoutMs = 3600 * 1000;

} // namespace

EventStreamClient::EventStreamClient(CurrentToken currentToken, RefreshToken refreshToken, OnEvent onEvent,
                                     OnConnect onConnect, QObject* parent)
    : QObject(parent), m_currentToken(std::move(currentToken)), m_refreshToken(std::move(refreshToken)),
      m_onEvent(std::move(onEvent)), m_onConnect(std::move(onConnect)),
      m_pause([](int seconds, QObject* context, std::function<void()> resume) {
          // The context object ties the timer to the client: once the client is destroyed, resume
          // is not called.
          QTimer::singleShot(seconds * 1000, context, std::move(resume));
      })
{
}

EventStreamClient::~EventStreamClient()
{
    stop();
}

void EventStreamClient::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    m_backoffSeconds = 1;
    m_keepBackoff = false;
    m_consecutive401s = 0;
    m_tokenFailuresSaid = 0;
    attempt();
}

void EventStreamClient::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    dropReply();
}

// The reply is forgotten and disconnected before abort, because abort emits finished at once and
// would re-enter onFinished. deleteLater is needed since this can run inside one of the reply's
// own signals. Calling it without a reply just resets the reading state.
void EventStreamClient::dropReply()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply.clear();
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    m_connected = false;
    m_lines = EventStreamLineReader();
}

// A null token means none is at hand, so one is refreshed before connecting. Reading and
// refreshing have separate failure handlers so that each is logged under its own step.
void EventStreamClient::attempt()
{
    const quint64 generation = m_generation;
    guarded(this, m_currentToken())
        .then([this, generation](std::optional<QString> token) {
            if (!isCurrent(generation))
                return;
            if (token) {
                connectWith(*token);
                return;
            }
            guarded(this, m_refreshToken())
                .then([this, generation](const QString& fresh) {
                    if (isCurrent(generation))
                        connectWith(fresh);
                })
                .onFailed([this, generation](const std::exception& failure) {
                    if (isCurrent(generation))
                        backOffWithoutToken(TokenStep::refresh, failure);
                });
        })
        .onFailed([this, generation](const std::exception& failure) {
            if (isCurrent(generation))
                backOffWithoutToken(TokenStep::read, failure);
        });
}

void EventStreamClient::connectWith(const QString& token)
{
    QNetworkRequest request(APIConfig::appendPath(APIConfig::baseURL(), "/api/v1/events"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "text/event-stream");
    request.setTransferTimeout(kStreamTimeoutMs);
    m_connected = false;
    m_lines = EventStreamLineReader();
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &EventStreamClient::onHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &EventStreamClient::onReadable);
    connect(m_reply, &QNetworkReply::finished, this, &EventStreamClient::onFinished);
}

// Called for arriving headers and again from onFinished; m_connected makes sure that onConnect is
// told once per connection.
void EventStreamClient::onHeaders()
{
    if (!m_reply || m_connected)
        return;
    // Any other answer is handled once it has finished: aborting it early upsets the reply.
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    m_connected = true;
    // Normally a connection sets the delay back to 1 s. After an overflow it is kept for one
    // connection: the first overflow waits 1 s and leaves 2, the next connection keeps 2, and a
    // second overflow waits 2 s and leaves 4.
    if (!std::exchange(m_keepBackoff, false))
        m_backoffSeconds = 1;
    m_consecutive401s = 0;
    m_tokenFailuresSaid = 0;
    m_onConnect();
}

void EventStreamClient::onRefused(int status)
{
    if (status != 401) {
        pauseThenAttempt();
        return;
    }
    const quint64 generation = m_generation;
    // The new token is not used directly: attempt asks for the current one again. The first 401
    // makes the count 1 and retries at once; a second makes it 2 and pauses, as do further ones
    // until a connection succeeds.
    guarded(this, m_refreshToken())
        .then([this, generation](const QString&) {
            if (!isCurrent(generation))
                return;
            ++m_consecutive401s;
            if (m_consecutive401s < 2) {
                attempt();
                return;
            }
            SystemLog::warning(
                QStringLiteral("Murlowe SSE: consecutive 401s after refresh (%1), applying backoff %2s")
                    .arg(m_consecutive401s)
                    .arg(m_backoffSeconds));
            pauseThenAttempt();
        })
        .onFailed([this, generation](const std::exception& failure) {
            if (isCurrent(generation))
                backOffWithoutToken(TokenStep::refresh, failure);
        });
}

void EventStreamClient::backOffWithoutToken(TokenStep step, const std::exception& failure)
{
    // Said the first time only: the same failure at every back-off would fill the journal.
    const auto bit = 1u << static_cast<unsigned>(step);
    if (!(m_tokenFailuresSaid & bit)) {
        m_tokenFailuresSaid |= bit;
        SystemLog::warning(
            QStringLiteral("Murlowe SSE: the access token could not be %1 (%2), retrying in %3s")
                .arg(step == TokenStep::read ? QStringLiteral("read") : QStringLiteral("refreshed"),
                     failureText(failure))
                .arg(m_backoffSeconds));
    }
    pauseThenAttempt();
}

void EventStreamClient::onReadable()
{
    if (!m_reply || !m_connected)
        return;
    // An event handler may call stop, so the generation is checked before each line and the
    // remaining lines are then skipped.
    const quint64 generation = m_generation;
    for (const QByteArray& line : m_lines.feed(m_reply->readAll())) {
        if (!isCurrent(generation))
            return;
        if (const auto type = EventStreamLineReader::eventType(line))
            m_onEvent(*type);
    }
    if (isCurrent(generation) && m_reply && m_lines.hasOverflowed()) {
        SystemLog::warning(
            QStringLiteral("Murlowe SSE: line or event over its size limit, reconnecting in %1s")
                .arg(m_backoffSeconds));
        dropReply();
        m_keepBackoff = true;
        pauseThenAttempt();
    }
}

// Headers and data may still be unhandled when the reply finishes, so both handlers run once more.
// Either can drop the reply, through a stop or an overflow, hence the null checks after them.
void EventStreamClient::onFinished()
{
    if (!m_reply)
        return;
    onHeaders();
    if (!m_reply)
        return;
    if (!m_connected) {
        // No answer at all (status 0) counts as a failed attempt like any other refusal.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        dropReply();
        onRefused(status);
        return;
    }
    onReadable();
    if (!m_reply)
        return;
    // Handles what the reader still holds when the stream closes. If the event handler stops the
    // client here, the pause below is still set, but its resume finds the client not running and
    // does nothing.
    if (const auto last = m_lines.finish()) {
        if (const auto type = EventStreamLineReader::eventType(*last))
            m_onEvent(*type);
    }
    dropReply();
    // The connection reset the delay to 1 s, so an ended stream pauses 1 s.
    pauseThenAttempt();
}

// The delay doubles after the wait, so log lines written beforehand name the pause about to
// happen. Repeated failures wait 1, 2, 4, 8, 16 and then 30 s, since 32 is capped.
void EventStreamClient::pauseThenAttempt()
{
    const quint64 generation = m_generation;
    m_pause(m_backoffSeconds, this, [this, generation] {
        if (!isCurrent(generation))
            return;
        m_backoffSeconds = std::min(m_backoffSeconds * 2, kMaxBackoffSeconds);
        attempt();
    });
}
