#include "tests/support/FakeHttpServer.h"

#include <QTest>
#include <gtest/gtest.h>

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

} // namespace
