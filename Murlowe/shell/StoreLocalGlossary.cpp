#include "Murlowe/shell/StoreLocalGlossary.h"

#include "Murlowe/glossary/GlossaryStore.h"

QList<GlossaryEntry> StoreLocalGlossary::all()
{
    return m_store.all();
}

GlossaryEntry StoreLocalGlossary::upsert(const QString& term, const std::optional<QString>& variant)
{
    // An empty term changes nothing; the demo answers with an entry that holds what was asked.
    if (auto entry = m_store.upsert(term, variant)) {
        // The demo stands in for the service, so its answer carries an id of the service's kind. A
        // local id means "not on the service yet": left on a term whose change has gone out, it
        // would have the term dropped at the next start. The store takes the same id at once: a
        // change queued behind this one (a deletion while it is answered) must find the entry
        // under the id the answer gives it.
        if (GlossaryStore::isLocalId(entry->id)) {
            const QString serviceId = entry->id.mid(GlossaryStore::localIdPrefix().size());
            m_store.reassignId(entry->id, serviceId);
            entry->id = serviceId;
        }
        return *entry;
    }
    GlossaryEntry empty;
    empty.term = term.trimmed();
    return empty;
}

std::optional<GlossaryEntry> StoreLocalGlossary::removeVariant(const QString& termId, const QString& variant)
{
    return m_store.removeVariant(termId, variant);
}

void StoreLocalGlossary::remove(const QString& id)
{
    m_store.remove(id);
}
