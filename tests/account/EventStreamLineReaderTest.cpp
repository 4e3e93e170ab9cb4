/*
 * Tests how the event stream reader cuts bytes into lines, where it gives up on input that is too
 * long, and which lines yield an event type. Bytes go in through feed, which returns the lines
 * completed so far, and finish hands over a last line that has no line end. After an overflow the
 * reader returns nothing more.
 */
#include "Murlowe/account/EventStreamLineReader.h"

#include <gtest/gtest.h>

namespace {

// Feeds the pieces in order to one reader, so a line or a CRLF cut between two pieces depends on
// what the reader remembers.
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
    // The same bytes as above, cut inside each CRLF. The CR already ends the line, so an LF at the
    // start of the next piece belongs to it and adds no empty line.
    EXPECT_EQ(readInPieces({"a\r", "\nb\r", "\n", "\r", "c\r", "d"}), expected);
    EXPECT_EQ(readInPieces({"a", "\n", "b", "\r", "\n\r", "c", "\r", "d"}), expected);
    // A CR then a CR is two line ends, not one CRLF.
    EXPECT_EQ(readInPieces({"x\r", "\ry\n"}), (QList<QByteArray>{"x", "", "y"}));
}

TEST(EventStreamLineReader, BoundsALineAndAnEventAndReadsNothingAfterAnOverflow)
{
    constexpr qsizetype kLine = EventStreamLineReader::kMaxLineBytes;
    const QByteArray longest(kLine, 'a');
    // Three quarters of the line limit, so one such line is fine and only their sum can pass the
    // event limit.
    const QByteArray quarter(kLine / 4 * 3, 'b');
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        bool overflows;
        qsizetype lines;
    };
    // The limit is inclusive and leaves out the line end: kLine bytes pass, one more does not. In
    // the last case a blank line ends each event and its sum, so six pieces give six long and six
    // empty lines, 12 in all.
    const QList<Case> cases{
        {"the longest line", {longest, "\n"}, false, 1},
        {"the longest line in pieces", {longest.left(10), longest.mid(10), "\r\n"}, false, 1},
        {"one byte more", {longest, "a\n"}, true, 0},
        {"a line end never comes", {QByteArray(4 * kLine, 'c')}, true, 0},
        {"lines of one event past the event limit", QList<QByteArray>(6, quarter + "\n"), true,
         EventStreamLineReader::kMaxEventBytes / quarter.size()},
        {"the same lines in separate events", QList<QByteArray>(6, quarter + "\n\n"), false, 12},
    };
    for (const Case& c : cases) {
        EventStreamLineReader reader;
        qsizetype lines = 0;
        for (const QByteArray& piece : c.pieces)
            lines += reader.feed(piece).size();
        EXPECT_EQ(reader.hasOverflowed(), c.overflows) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        if (c.overflows) {
            // Even a short, well-formed line is ignored once the limit was passed.
            EXPECT_TRUE(reader.feed("data: {\"type\":\"x\"}\n").isEmpty()) << c.name;
            EXPECT_FALSE(reader.finish()) << c.name << ": the cut line is not handed on";
        }
    }
}

TEST(EventStreamLineReader, ReadsTheTypeOfDataLinesOnly)
{
    struct Case {
        QByteArray line;
        std::optional<QString> type;
    };
    // The space after the colon is optional and blanks at the end do no harm. The field name must
    // be lower-case data, and its value a JSON object with a string as type; anything else gives
    // no type.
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
