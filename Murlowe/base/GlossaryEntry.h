#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// One glossary term with the misheard spellings to be corrected to it. `id` is the service's id,
// or "local:" and a UUID for a term the service has not acknowledged yet.
struct GlossaryEntry {
    QString id;
    QString term;
    QStringList variants;

    // "id" and "term" are required; "variants" absent or null reads as an empty list.
    static std::optional<GlossaryEntry> fromJson(const QJsonValue& value);
    // Always writes all three keys, "variants" also when empty.
    QJsonObject toJson() const;

    bool operator==(const GlossaryEntry& other) const = default;
};
