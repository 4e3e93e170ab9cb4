/*
 * Turns a dictation record into a JSON object and back, and holds the date coding both directions
 * share. Dates pass as seconds from one fixed UTC instant, and durations go through
 * storableDuration on the way out and in, so a reading never yields a negative or non-finite one.
 */
#include "Murlowe/base/HistoryEntry.h"

#include "Murlowe/base/TextUnits.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

} // namespace

double secondsSinceReferenceDate(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // NaN has to go first: std::clamp would hand it through, and std::llround has no defined
    // result for it.
    if (std::isnan(seconds))
        return {};
    const double bounded = std::clamp(seconds, -kReferenceSecondsLimit, kReferenceSecondsLimit);
    return referenceDate().addMSecs(qint64(std::llround(bounded * 1000.0))).toLocalTime();
}

double HistoryEntry::storableDuration(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

bool HistoryEntry::operator==(const HistoryEntry& other) const
{
    // Cheap comparisons come first; both texts are normalized only when their raw forms differ.
    return id == other.id && date == other.date &&
           (text == other.text || text.normalized(QString::NormalizationForm_C) ==
                                      other.text.normalized(QString::NormalizationForm_C)) &&
           duration == other.duration;
}

qsizetype HistoryEntry::charCount() const
{
    return TextUnits::count(text);
}

QJsonObject HistoryEntry::toJson() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("date"), secondsSinceReferenceDate(date)},
            {QStringLiteral("text"), text},
            {QStringLiteral("duration"), storableDuration(duration)}};
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue duration = object.value(QStringLiteral("duration"));
    // An absent member reads as Undefined, which is neither string nor double, so it fails here as
    // well.
    if (!id.isString() || !date.isDouble() || !text.isString() || !duration.isDouble())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    // Text that does not parse gives the null UUID, so one test covers it.
    if (uuid.isNull())
        return std::nullopt;
    return HistoryEntry{uuid, dateFromReferenceSeconds(date.toDouble()), text.toString(),
                        storableDuration(duration.toDouble())};
}
