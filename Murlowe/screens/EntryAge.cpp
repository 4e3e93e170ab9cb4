/*
 * Turns a date into an age and an age into words. Callers ask seconds() first; where it gives none
 * unknownLabel() serves, and where withinADay() gives none, dateLabel().
 */
#include "Murlowe/screens/EntryAge.h"

#include "Murlowe/base/Localization.h"

namespace EntryAge {

std::optional<qint64> seconds(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid())
        return std::nullopt;
    // Judged in UTC, so the local time zone does not shift the limit.
    const int year = date.toUTC().date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    // Integer division truncates toward zero, as the age in whole seconds asks.
    return -(now.msecsTo(date) / 1000);
}

std::optional<QString> withinADay(qint64 ageSeconds)
{
    // Dates ahead, with an age below zero, land here too. Further on, 3599 seconds give 59 minutes
    // and 86399 give 23 hours.
    if (ageSeconds < 60)
        return L(QStringLiteral("history.relative.now"));
    if (ageSeconds < 3600)
        return L(QStringLiteral("history.relative.minutes"), ageSeconds / 60);
    if (ageSeconds < 86400)
        return L(QStringLiteral("history.relative.hours"), ageSeconds / 3600);
    return std::nullopt;
}

QString dateLabel(const QDateTime& date)
{
    return currentLocale().toString(date.toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

QString unknownLabel()
{
    return L(QStringLiteral("history.relative.unknown"));
}

} // namespace EntryAge
