/*
 * Keeps glossary entries in a public list that a test can fill and read directly. Adding puts an
 * entry in front, while both kinds of removal leave the list untouched.
 */
#pragma once

#include "Murlowe/account/LocalGlossary.h"

#include <QStringList>

// A glossary on the machine for the demo client: a list, newest first.
class ListGlossary final : public LocalGlossary {
public:
    QList<GlossaryEntry> all() override { return entries; }
    GlossaryEntry upsert(const QString& term, const std::optional<QString>& variant) override
    {
        // The id is the same for each entry added here, and no variant gives an empty list.
        GlossaryEntry entry{QStringLiteral("local:1"), term, variant ? QStringList{*variant} : QStringList{}};
        entries.prepend(entry);
        return entry;
    }
    std::optional<GlossaryEntry> removeVariant(const QString& termId, const QString&) override
    {
        for (const GlossaryEntry& entry : entries) {
            if (entry.id == termId)
                return entry;
        }
        return std::nullopt;
    }
    void remove(const QString& id) override { removed.append(id); }

    QList<GlossaryEntry> entries;
    QStringList removed;
};
