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
    double duration = 0; // seconds

    qsizetype charCount() const;

    // {"id": upper-case UUID, "date": seconds since 2001-01-01 UTC, "text", "duration"}.
    QJsonObject toJson() const;
    // Absent unless all four members are there with their types and the id is a UUID.
    static std::optional<HistoryEntry> fromJson(const QJsonObject& object);

    bool operator==(const HistoryEntry&) const = default;
};

// The app's own date coding: seconds since 2001-01-01T00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);
