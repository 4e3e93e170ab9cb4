#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QList>
#include <QString>
#include <optional>

// The local glossary store as the demo client uses it; the app hands in the glossary subsystem's store.
class LocalGlossary {
public:
    virtual ~LocalGlossary() = default;
    virtual QList<GlossaryEntry> all() = 0;
    virtual GlossaryEntry upsert(const QString& term, const std::optional<QString>& variant) = 0;
    virtual std::optional<GlossaryEntry> removeVariant(const QString& termId, const QString& variant) = 0;
    virtual void remove(const QString& id) = 0;
};
