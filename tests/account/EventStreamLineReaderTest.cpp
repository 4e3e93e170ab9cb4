#include "Murlowe/account/EventStreamLineReader.h"

#include <gtest/gtest.h>

namespace {

QList<QByteArray> readInPieces(const QList<QByteArray>& pieces)
{
    EventStreamLineReader reader;
    QList<QByteArray> lines;
    for (const QByteArray& piece : pieces)
        lines += reader.feed(piece);
    if (const auto last = reader.finish())
        lines.append(*last);
    return lines;
}

} // namespace

TEST(EventStreamLineReader, SplitsAtEveryLineEndAlsoAcrossReads)
{
    const QList<QByteArray> expected{"a", "b", "", "c", "d"};
    EXPECT_EQ(readInPieces({"a\nb\r\n\rc\rd"}), expected);
    EXPECT_EQ(readInPieces({"a\r", "\nb\r", "\n", "\r", "c\r", "d"}), expected);
    EXPECT_EQ(readInPieces({"a", "\n", "b", "\r", "\n\r", "c", "\r", "d"}), expected);
    // A CR then a CR is two line ends, not one CRLF.
    EXPECT_EQ(readInPieces({"x\r", "\ry\n"}), (QList<QByteArray>{"x", "", "y"}));
}

TEST(EventStreamLineReader, ReadsTheTypeOfDataLinesOnly)
{
    struct Case {
        QByteArray line;
        std::optional<QString> type;
    };
    const QList<Case> cases{
        {R"(data:{"type":"update_available"})", QStringLiteral("update_available")},
        {"data: {\"type\":\"update_available\"} \t", QStringLiteral("update_available")},
        {R"(data: {"type":"something_new","x":1})", QStringLiteral("something_new")},
        {R"(data: {"type":)", std::nullopt},
        {R"(data: ["update_available"])", std::nullopt},
        {R"(data: {"kind":"x"})", std::nullopt},
        {R"(data: {"type":5})", std::nullopt},
        {R"(data: "update_available")", std::nullopt},
        {R"(Data: {"type":"update_available"})", std::nullopt},
        {"event: update_available", std::nullopt},
        {"id: 7", std::nullopt},
        {"retry: 1000", std::nullopt},
        {R"(: {"type":"update_available"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventStreamLineReader::eventType(c.line), c.type) << c.line.toStdString();
}
