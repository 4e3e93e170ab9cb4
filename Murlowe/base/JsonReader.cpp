/*
 * Reads members out of one JSON object under a single success flag, and converts dates between
 * QDateTime and their two JSON codings. The typed readers go through member(), which settles
 * absence and null, and then check the type themselves. A failure only clears m_ok and returns a
 * default value or none, so a caller may read on but must look at ok() before using the results.
 * No method sets the flag back to true.
 */
#include "Murlowe/base/JsonReader.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace JsonDates {
namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

double referenceSeconds(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QJsonValue encode(const QDateTime& date, DateCoding coding)
{
    if (coding == DateCoding::ReferenceSeconds)
        return referenceSeconds(date);
    // The Z is a literal character in this pattern, so the date must be in UTC first; milliseconds
    // are dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

std::optional<QDateTime> decode(const QJsonValue& value, DateCoding coding)
{
    if (coding == DateCoding::ReferenceSeconds) {
        if (!value.isDouble())
            return std::nullopt;
        return fromReferenceSeconds(value.toDouble());
    }
    if (!value.isString())
        return std::nullopt;
    // Internet date-time: full date, 'T', full time without fractions, then Z or an offset.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    const QString text = value.toString();
    // The pattern is checked first because Qt::ISODate also accepts looser forms, such as a date
    // without a time.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // A right shape can still name no real day, as 2024-02-30 does.
    if (!date.isValid())
        return std::nullopt;
    // An offset is folded in: 12:00:00+03:00 comes back as 09:00:00 UTC.
    return date.toUTC();
}

} // namespace JsonDates

// toObject() gives an empty object for a value of another type, so later reads find nothing and
// the flag stays false.
JsonReader::JsonReader(const QJsonValue& value) : m_object(value.toObject()), m_ok(value.isObject()) {}

std::optional<QJsonValue> JsonReader::member(const QString& key, bool required)
{
    const QJsonValue value = m_object.value(key);
    // A missing key reads as Undefined, so absence and null are treated alike.
    if (value.isUndefined() || value.isNull()) {
        if (required)
            m_ok = false;
        return std::nullopt;
    }
    return value;
}

QString JsonReader::requiredString(const QString& key)
{
    const auto value = member(key, true);
    if (value && !value->isString())
        m_ok = false;
    return value ? value->toString() : QString();
}

bool JsonReader::requiredBool(const QString& key)
{
    const auto value = member(key, true);
    if (value && !value->isBool())
        m_ok = false;
    return value && value->toBool();
}

QJsonObject JsonReader::requiredObject(const QString& key)
{
    const auto value = member(key, true);
    if (value && !value->isObject())
        m_ok = false;
    return value ? value->toObject() : QJsonObject();
}

QDateTime JsonReader::requiredDate(const QString& key, DateCoding coding)
{
    const auto value = member(key, true);
    if (!value)
        return {};
    const auto date = JsonDates::decode(*value, coding);
    if (!date)
        m_ok = false;
    return date.value_or(QDateTime());
}

std::optional<QString> JsonReader::optionalString(const QString& key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    // A wrong type returns none just as absence does, but only the wrong type clears the flag.
    if (!value->isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toString();
}

std::optional<bool> JsonReader::optionalBool(const QString& key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<QStringList> JsonReader::optionalStringList(const QString& key)
{
    const auto value = member(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        m_ok = false;
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue element : value->toArray()) {
        if (!element.isString()) {
            // One wrong element discards the whole list: ["a", 1] gives none, while [] gives an
            // empty list.
            m_ok = false;
            return std::nullopt;
        }
        list.append(element.toString());
    }
    return list;
}
