#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Splits a server-sent-event body into lines as it arrives: a line ends at LF, CR or CRLF, also
// when the CR and the LF come in different reads. Only the current partial line is kept, and it
// is bounded: a line or an event (the lines up to a blank one) past its limit makes the reader
// overflow, after which it reads nothing more.
class EventStreamLineReader {
public:
    // Real events are a few dozen bytes; these only stop a broken or hostile stream.
    static constexpr qsizetype kMaxLineBytes = 256 * 1024;
    static constexpr qsizetype kMaxEventBytes = 1024 * 1024;

    // The lines completed before an overflow, if there is one.
    QList<QByteArray> feed(const QByteArray& bytes);
    bool hasOverflowed() const { return m_overflowed; }
    // The unfinished last line when the stream ends.
    std::optional<QByteArray> finish();

    // The event type carried by one line: a "data:" line whose trimmed rest is a JSON object with
    // a string "type". Every other line carries none.
    static std::optional<QString> eventType(const QByteArray& line);

private:
    QByteArray m_partial;
    qsizetype m_eventBytes = 0;
    bool m_lastWasCarriageReturn = false;
    bool m_overflowed = false;
};
