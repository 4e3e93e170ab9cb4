#include "tests/support/FakeHttpServer.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;

// Sends raw bytes on a connection of its own and collects what comes back until the server
// closes it or a whole "{}" answer is in.
struct RawAnswer {
    QByteArray bytes;
    bool closedByServer = false;
};

RawAnswer sendRaw(FakeHttpServer& server, const QByteArray& request)
{
    QTcpSocket socket;
    RawAnswer answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer.bytes += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { answer.closedByServer = true; });
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(kWaitMs))
        return answer;
    socket.write(request);
    // A wait that runs out is no failure here: the caller checks what came back.
    static_cast<void>(QTest::qWaitFor(
        [&] { return answer.closedByServer || answer.bytes.endsWith("\r\n\r\n{}"); }, kWaitMs));
    return answer;
}

TEST(FakeHttpServer, AnswersABadContentLengthWith400AndClosesThenServesOthers)
{
    int handled = 0;
    FakeHttpServer server([&handled](const std::shared_ptr<HttpExchange>& exchange) {
        ++handled;
        exchange->reply(200, "{}");
    });
    ASSERT_TRUE(server.listen());
    for (const QByteArray& length : {QByteArray("-60"), QByteArray("abc"), QByteArray("12x"),
                                     QByteArray("99999999999999999999"), QByteArray("9223372036854775807")}) {
        const RawAnswer answer =
            sendRaw(server, "POST /api/v1/glossary HTTP/1.1\r\nHost: x\r\nContent-Length: " + length +
                                "\r\n\r\n{}{}{}");
        EXPECT_TRUE(answer.bytes.startsWith("HTTP/1.1 400 "))
            << length.constData() << ": " << answer.bytes.constData();
        EXPECT_TRUE(answer.closedByServer) << length.constData();
    }
    EXPECT_EQ(handled, 0);

    const RawAnswer good = sendRaw(server, "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(good.bytes.startsWith("HTTP/1.1 200 ")) << good.bytes.constData();
    EXPECT_EQ(handled, 1);
}

TEST(FakeHttpServer, StaysBoundedAgainstClientsThatNeverFinishOrNeverLeave)
{
    int handled = 0;
    std::shared_ptr<HttpExchange> held;
    FakeHttpServer server([&](const std::shared_ptr<HttpExchange>& exchange) {
        ++handled;
        if (exchange->request().rawPath == "/hold")
            held = exchange;
        else
            exchange->reply(200, "{}");
    });
    server.setLimits({.headBytes = 1024, .connections = 3, .idleTimeoutMs = 300});
    ASSERT_TRUE(server.listen());

    // A head that never ends is refused once it passes the limit.
    const RawAnswer endless = sendRaw(server, "GET / HTTP/1.1\r\nX: " + QByteArray(4096, 'a'));
    EXPECT_TRUE(endless.bytes.startsWith("HTTP/1.1 431 ")) << endless.bytes.constData();
    EXPECT_TRUE(endless.closedByServer);

    // A held request keeps its connection past the idle time; silent connections are closed.
    QTcpSocket holder;
    holder.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(holder.waitForConnected(kWaitMs));
    holder.write("GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return held != nullptr; }, kWaitMs));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        kWaitMs));
    EXPECT_EQ(holder.state(), QAbstractSocket::ConnectedState);

    // With the silent ones gone, a new client is served while the held one still waits.
    const RawAnswer good = sendRaw(server, "GET /a HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(good.bytes.startsWith("HTTP/1.1 200 ")) << good.bytes.constData();
    held->reply(200, "{}");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return holder.bytesAvailable() > 0 || holder.waitForReadyRead(10); }, kWaitMs));
    EXPECT_EQ(handled, 2);
}

} // namespace
