#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// One delivered dictation.
struct HistoryEntry {
    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString text;
    double duration = 0; // seconds, finite and never negative once stored

    qsizetype charCount() const;

    // {"id": upper-case UUID, "date": seconds since 2001-01-01 UTC, "text", "duration"}.
    QJsonObject toJson() const;
    // Absent unless all four members are there with their types and the id is a UUID.
    static std::optional<HistoryEntry> fromJson(const QJsonObject& object);

    // Texts compare canonically (a precomposed letter equals its decomposed form); a NaN duration
    // never compares equal.
    bool operator==(const HistoryEntry& other) const;

    // A negative or non-finite duration becomes 0: JSON cannot hold the latter.
    static double storableDuration(double seconds);
};

// The app's own date coding: seconds since 2001-01-01T00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
// Seconds beyond ±kReferenceSecondsLimit (a damaged file) are held at the limit, so the conversion
// to milliseconds stays in range; NaN gives an invalid date.
QDateTime dateFromReferenceSeconds(double seconds);
inline constexpr double kReferenceSecondsLimit = 1e13; // about 317,000 years
