/*
 * Tests the event stream client against a fake service: how it reads events, reconnects, backs
 * off, renews its token and stops. The fixture passes the client callbacks for the token, the
 * refresh, an event and a connection, and counts what arrives. It also replaces the pause between
 * attempts, so a back-off of 30 s is recorded as a number and takes no time. Failures are queued
 * on the service before the client makes the attempt that is to meet them.
 */
#include "Murlowe/account/EventStreamClient.h"

#include "tests/support/FakeService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"

#include <QException>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

constexpr int kWaitMs = 5000;
const QByteArray kEvents = "/api/v1/events";

// The flags are read when a callback runs, so a test can make the token unreadable or the refresh
// fail while the client is running.
class EventStreamClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        qputenv("MURLOWE_API_BASE", fake.baseUrl().toString().toUtf8());
        fake.addAccount(QStringLiteral("ann@example.test"), QStringLiteral("secret-pass"),
                        QStringLiteral("Ann"));
        held = fake.issueTokens(QStringLiteral("ann@example.test")).access;
        client = std::make_unique<EventStreamClient>(
            [this] {
                // A read that fails differs from a read that finds no token: the first is an
                // exception, the second an empty optional in held.
                if (readFails)
                    return QtFuture::makeExceptionalFuture<std::optional<QString>>(
                        std::make_exception_ptr(std::runtime_error("the keyring is locked")));
                return QtFuture::makeReadyFuture(held);
            },
            [this] {
                ++refreshCalls;
                if (refreshFails)
                    return QtFuture::makeExceptionalFuture<QString>(QException());
                // The new token is kept in held, so the next read returns it as well.
                held = fake.issueTokens(QStringLiteral("ann@example.test")).access;
                return QtFuture::makeReadyFuture(*held);
            },
            [this](const QString& type) { events.append(type); }, [this] { ++connects; });
        // Records the length of each pause and then resumes through a zero timer, which goes back
        // to the event loop instead of nesting one attempt in another. The context object ends the
        // timer if it is destroyed first. With resumeAtOnce off, the test itself decides when to
        // call the stored function.
        client->setPause([this](int seconds, QObject* context, std::function<void()> resume) {
            pauses.append(seconds);
            if (resumeAtOnce)
                QTimer::singleShot(0, context, std::move(resume));
            else
                pendingResume = std::move(resume);
        });
    }
    void TearDown() override
    {
        // The callbacks write to the fixture's members, so the client is destroyed while those
        // still exist.
        client.reset();
        qunsetenv("MURLOWE_API_BASE");
    }
    qsizetype streamRequests() const { return fake.requests("GET", kEvents).size(); }

    FakeService fake;
    std::optional<QString> held;
    bool readFails = false;
    bool refreshFails = false;
    int refreshCalls = 0;
    QStringList events;
    int connects = 0;
    QList<int> pauses;
    bool resumeAtOnce = true;
    std::function<void()> pendingResume;
    LogCapture logLines;
    std::unique_ptr<EventStreamClient> client;
};

TEST_F(EventStreamClientTest, ReadsEventsSplitAcrossChunksAndReconnectsAfterTheStreamEnds)
{
    fake.setKeepAliveIntervalMs(5);
    client->start();
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, kWaitMs));
    const QList<RecordedRequest> sent = fake.requests("GET", kEvents);
    ASSERT_EQ(sent.size(), 1) << "a second start opens no second connection";
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + held->toUtf8());
    EXPECT_EQ(sent[0].header("accept"), "text/event-stream");

    // The chunks cut one CRLF in half and mix LF, CR and CRLF. Each data line is read by itself:
    // the object spread over two data lines gives no event, nor does the array, which leaves three
    // types.
    fake.pushEventBytes("data: {\"type\":\"first\"}\r");
    fake.pushEventBytes("\nevent: x\r\nid: 3\rretry: 10\n\ndata: [1]\ndata: {\"type\":\n");
    fake.pushEventBytes("data: \"two lines\"}\ndata: {\"type\":");
    fake.pushEventBytes("\"one line\"}\ndata:{\"type\":\"update_available\"}\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 3; }, kWaitMs));
    EXPECT_EQ(events, (QStringList{"first", "one line", "update_available"}));
    EXPECT_TRUE(pauses.isEmpty());

    // The stream ends: 1 s, then the failed next attempt pauses 2 s, then it connects again.
    fake.respond("GET", kEvents, 500);
    fake.closeEventStreams();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 2; }, kWaitMs));
    EXPECT_EQ(pauses, (QList<int>{1, 2}));
    EXPECT_EQ(streamRequests(), 3);
}

TEST_F(EventStreamClientTest, AnOversizedLineDropsTheConnectionAndReconnectsWithTheBackOff)
{
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, kWaitMs));
    // The prefix takes the line six bytes past the limit, and no line end follows.
    const QByteArray endless = "data: " + QByteArray(EventStreamLineReader::kMaxLineBytes, 'x');
    fake.pushEventBytes(endless);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 2; }, kWaitMs));
    fake.pushEventBytes(endless);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 3; }, kWaitMs));
    // Both streams had connected, yet the second pause is 2 s: opening a connection is not enough
    // to set the back-off to 1 s again.
    EXPECT_EQ(pauses, (QList<int>{1, 2})) << "a stream that overflows each time backs off";
    EXPECT_TRUE(logLines.lines().filter(QStringLiteral("over its size limit")).size() == 2);

    // The next stream starts with a clean line; nothing of the oversized one is left in front of
    // it.
    fake.pushEventBytes("data: {\"type\":\"after\"}\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 1; }, kWaitMs));
    EXPECT_EQ(events, QStringList{"after"});
}

TEST_F(EventStreamClientTest, FailedAttemptsBackOffUpToThirtySeconds)
{
    // Four and three failures make seven pauses. They double from 1 to 16, and the sixth would be
    // 32 but is held at 30. Neither status is a 401, so no refresh is asked for.
    fake.respond("GET", kEvents, 500, {}, 4);
    fake.respond("GET", kEvents, 404, {}, 3);
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, kWaitMs));
    EXPECT_EQ(pauses, (QList<int>{1, 2, 4, 8, 16, 30, 30}));
    EXPECT_EQ(refreshCalls, 0);
}

TEST_F(EventStreamClientTest, RefreshesOnceAfterA401AndBacksOffWhenThe401sGoOn)
{
    fake.respond("GET", kEvents, 401);
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, kWaitMs));
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_TRUE(pauses.isEmpty()) << "a single 401 retries at once";
    EXPECT_TRUE(logLines.lines().isEmpty());

    client->stop();
    // Each of the three 401s brings a refresh, so the count goes from 1 to 4. The first is retried
    // at once, the second waits 1 s and the third 2 s, which gives two pauses and two log lines.
    fake.respond("GET", kEvents, 401, {}, 3);
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 2; }, kWaitMs));
    EXPECT_EQ(refreshCalls, 4);
    EXPECT_EQ(pauses, (QList<int>{1, 2}));
    EXPECT_EQ(logLines.lines(),
              (QStringList{"Murlowe SSE: consecutive 401s after refresh (2), applying backoff 1s",
                           "Murlowe SSE: consecutive 401s after refresh (3), applying backoff 2s"}));
}

TEST_F(EventStreamClientTest, WithoutAnyTokenEveryAttemptFailsBeforeARequest)
{
    // No token to read and none to be had by a refresh, so the client has nothing to send and
    // backs off as after a failed request.
    held.reset();
    refreshFails = true;
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pauses.size() == 4; }, kWaitMs));
    client->stop();
    EXPECT_EQ(pauses, (QList<int>{1, 2, 4, 8}));
    EXPECT_EQ(streamRequests(), 0);
}

// Each way of having no token is said once while it lasts, with its reason, not at every back-off;
// once a connection has stood, a new failure is news again.
TEST_F(EventStreamClientTest, ATokenThatCannotBeReadOrRefreshedIsLoggedOnceWhileItLasts)
{
    const auto said = [&](const char* part) { return logLines.matching(QString::fromUtf8(part)); };
    readFails = true;
    client->start();
    // Three pauses mean at least three failed reads, enough to show a message that is repeated.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pauses.size() >= 3; }, kWaitMs));
    EXPECT_EQ(said("could not be read"),
              QStringList{"Murlowe SSE: the access token could not be read (the keyring is locked), "
                          "retrying in 1s"});

    readFails = false;
    held.reset();
    refreshFails = true;
    // The pauses so far belong to the failed reads; three more are needed to see that the new
    // reason is also logged once.
    const qsizetype readPauses = pauses.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pauses.size() >= readPauses + 3; }, kWaitMs));
    EXPECT_EQ(said("could not be refreshed").size(), 1) << logLines.lines().join('\n').toStdString();
    EXPECT_EQ(said("could not be read").size(), 1);
    EXPECT_EQ(streamRequests(), 0);

    refreshFails = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, kWaitMs));
    // Set before the stream is closed, so the reconnection runs into it. The connection in between
    // has ended the silence, and the same message comes a second time.
    readFails = true;
    fake.closeEventStreams();
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("could not be read").size() == 2; }, kWaitMs))
        << logLines.lines().join('\n').toStdString();
    client->stop();
}

TEST_F(EventStreamClientTest, StopEndsAPauseAndAStartBeginsAfresh)
{
    resumeAtOnce = false;
    fake.respond("GET", kEvents, 503);
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(pendingResume); }, kWaitMs));
    client->stop();
    EXPECT_FALSE(client->isRunning());
    // Plays a timer that fires after the stop: the old resume function must neither restart the
    // client nor send a request.
    pendingResume();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(client->isRunning());
    EXPECT_EQ(streamRequests(), 1) << "a stopped client sends nothing more";

    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connects == 1; }, kWaitMs));
    client->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.openEventStreams() == 0; }, kWaitMs));
    // The one pause is from the 503 before the stop; the new start connects without waiting.
    EXPECT_EQ(pauses, (QList<int>{1}));
}

} // namespace
