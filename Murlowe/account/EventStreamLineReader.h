#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Splits a server-sent-event body into lines as it arrives: a line ends at LF, CR or CRLF, also
// when the CR and the LF come in different reads. Only the current partial line is kept.
class EventStreamLineReader {
public:
    QList<QByteArray> feed(const QByteArray& bytes);
    // The unfinished last line when the stream ends.
    std::optional<QByteArray> finish();

    // The event type carried by one line: a "data:" line whose trimmed rest is a JSON object with
    // a string "type". Every other line carries none.
    static std::optional<QString> eventType(const QByteArray& line);

private:
    QByteArray m_partial;
    bool m_lastWasCarriageReturn = false;
};
