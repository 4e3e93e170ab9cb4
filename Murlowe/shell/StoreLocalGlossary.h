/*
 * Passes glossary calls on to a store it holds by reference, so the store must outlive this
 * object; upsert may also replace the id of the entry it returns.
 */
#pragma once

#include "Murlowe/account/LocalGlossary.h"

class GlossaryStore;

// The demo client's glossary is the user's own store.
class StoreLocalGlossary final : public LocalGlossary {
public:
    explicit StoreLocalGlossary(GlossaryStore& store) : m_store(store) {}

    QList<GlossaryEntry> all() override;
    GlossaryEntry upsert(const QString& term, const std::optional<QString>& variant) override;
    std::optional<GlossaryEntry> removeVariant(const QString& termId, const QString& variant) override;
    void remove(const QString& id) override;

private:
    GlossaryStore& m_store;
};
