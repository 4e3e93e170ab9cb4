/*
 * Cuts incoming bytes into lines with a small state machine whose state outlives the call: the
 * partial line, the size of the current event and whether the last byte was a CR. Feed reads in
 * arrival order, then call finish() once for an unterminated tail. eventType() uses none of that
 * state.
 */
#include "Murlowe/account/EventStreamLineReader.h"

#include <QJsonDocument>
#include <QJsonObject>

QList<QByteArray> EventStreamLineReader::feed(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    if (m_overflowed)
        return lines;
    for (const char byte : bytes) {
        // A CR has already ended the line, so the LF of a CRLF is swallowed; otherwise it would
        // look like a blank line and reset the event count.
        if (byte == '\n' && m_lastWasCarriageReturn) {
            m_lastWasCarriageReturn = false;
            continue;
        }
        m_lastWasCarriageReturn = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            m_eventBytes = m_partial.isEmpty() ? 0 : m_eventBytes + m_partial.size();
            lines.append(std::exchange(m_partial, {}));
            continue;
        }
        // A line of exactly kMaxLineBytes still passes; one more byte overflows.
        if (m_partial.size() >= kMaxLineBytes || m_eventBytes + m_partial.size() >= kMaxEventBytes) {
            m_overflowed = true;
            m_partial.clear();
            return lines;
        }
        m_partial.append(byte);
    }
    return lines;
}

std::optional<QByteArray> EventStreamLineReader::finish()
{
    m_lastWasCarriageReturn = false;
    m_eventBytes = 0;
    if (m_partial.isEmpty())
        return std::nullopt;
    return std::exchange(m_partial, {});
}

std::optional<QString> EventStreamLineReader::eventType(const QByteArray& line)
{
    static const QByteArray prefix = QByteArrayLiteral("data:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QString payload = QString::fromUtf8(line.mid(prefix.size())).trimmed();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue type = document.object().value(QStringLiteral("type"));
    if (!type.isString())
        return std::nullopt;
    return type.toString();
}
