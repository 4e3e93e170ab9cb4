#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// How old a dictation is, for the labels of the home rows and the history cards.
namespace EntryAge {

// Whole seconds from `date` to `now`, a fraction of a second dropped (a date ahead gives 0 or less);
// none for a date a damaged file can produce: invalid, or outside the years 1 to 9999.
std::optional<qint64> seconds(const QDateTime& date, const QDateTime& now);

// "now", whole minutes or whole hours for an age under a day; none from a day on.
std::optional<QString> withinADay(qint64 ageSeconds);

// "5 Mar, 09:07" in the interface language and the local time zone.
QString dateLabel(const QDateTime& date);

// The label of a damaged date.
QString unknownLabel();

} // namespace EntryAge
