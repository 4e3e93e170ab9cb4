#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// How dates appear in JSON: the service's ISO-8601 internet date-time without fractional seconds,
// or the app's own files' seconds since 2001-01-01T00:00:00Z as a number.
enum class DateCoding { Iso8601, ReferenceSeconds };

namespace JsonDates {

QJsonValue encode(const QDateTime& date, DateCoding coding);
std::optional<QDateTime> decode(const QJsonValue& value, DateCoding coding);

double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

} // namespace JsonDates

// Strict reading of one JSON object, the way the records and stores decode: a required member
// that is absent, null or of another JSON type fails the whole read; an optional member that is
// absent or null gives none, and of another type fails the read. Keys are matched exactly;
// members nobody asks for are ignored. Read every member, then check ok().
class JsonReader {
public:
    explicit JsonReader(const QJsonValue& value);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const QJsonObject& object() const { return m_object; }

    QString requiredString(const QString& key);
    bool requiredBool(const QString& key);
    QJsonObject requiredObject(const QString& key);
    QDateTime requiredDate(const QString& key, DateCoding coding);

    std::optional<QString> optionalString(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    // Absent or null: none; otherwise every element must be a string.
    std::optional<QStringList> optionalStringList(const QString& key);

private:
    // The member when present and not null; fails the read when `required` and it is missing.
    std::optional<QJsonValue> member(const QString& key, bool required);

    QJsonObject m_object;
    bool m_ok = true;
};
