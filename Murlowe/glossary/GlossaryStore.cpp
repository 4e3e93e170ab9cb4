/*
 * Holds the glossary entries in memory and mirrors them to a JSON file. Operations on the entries
 * take the mutex, which is not recursive, so indexOfTerm, addVariant, apply and save expect it to
 * be held already, while applyAll takes it itself. Entries are found by id or by term ignoring
 * case. Queued changes are replayed through apply, whether over a fresh list from the service,
 * over a single stored answer or at catch-up, and the caller of apply does the saving.
 */
#include "Murlowe/glossary/GlossaryStore.h"

#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/platform/SystemLog.h"

#include <QSet>
#include <QUuid>
#include <algorithm>

GlossaryStore::GlossaryStore(const QString& filePath) : m_file(filePath)
{
    load();
}

const QString& GlossaryStore::localIdPrefix()
{
    static const QString prefix = QStringLiteral("local:");
    return prefix;
}

bool GlossaryStore::isLocalId(const QString& id)
{
    return id.startsWith(localIdPrefix(), Qt::CaseSensitive);
}

QString GlossaryStore::makeLocalId()
{
    // The id is the prefix followed by a random UUID in upper case without braces. The prefix
    // stays in lower case, as isLocalId compares it exactly.
    return localIdPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QList<GlossaryEntry> GlossaryStore::all() const
{
    // The caller gets its own list, which later changes to the store do not touch.
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void GlossaryStore::replaceAll(const QList<GlossaryEntry>& entries, const QList<GlossaryOp>& queued)
{
    std::lock_guard lock(m_mutex);
    // The file is written once, after the replay, so it does not hold the new list without the
    // queued changes in between.
    m_entries = entries;
    for (const GlossaryOp& op : queued)
        apply(op);
    save();
}

std::optional<GlossaryEntry> GlossaryStore::upsert(const QString& term, const std::optional<QString>& variant,
                                                   const QString& newId)
{
    std::lock_guard lock(m_mutex);
    const QString trimmedTerm = Unicode::trimmed(term);
    if (trimmedTerm.isEmpty()) {
        SystemLog::warning(QStringLiteral("Murlowe glossary: Term cannot be empty"));
        return std::nullopt;
    }
    std::optional<QString> trimmedVariant;
    // A variant of white space alone counts as no variant, and the term is still added.
    if (variant && !Unicode::trimmed(*variant).isEmpty())
        trimmedVariant = Unicode::trimmed(*variant);

    const qsizetype index = indexOfTerm(trimmedTerm);
    if (index < 0) {
        // A variant that differs from the term only in case is not recorded: the term "Qt" with
        // the variant "qt" gives an entry without variants.
        GlossaryEntry entry{newId.isEmpty() ? makeLocalId() : newId, trimmedTerm, {}};
        if (trimmedVariant && !Unicode::equalIgnoringCase(*trimmedVariant, trimmedTerm))
            entry.variants.append(*trimmedVariant);
        m_entries.prepend(entry);
        save();
        return entry;
    }
    // A known term keeps its id, spelling and place in the list, and newId is ignored. Adding "qt"
    // when "Qt" exists returns the "Qt" entry.
    if (trimmedVariant)
        addVariant(*trimmedVariant, index);
    save();
    return m_entries.at(index);
}

std::optional<QString> GlossaryStore::idOfTerm(const QString& term) const
{
    std::lock_guard lock(m_mutex);
    const qsizetype index = indexOfTerm(Unicode::trimmed(term));
    if (index < 0)
        return std::nullopt;
    return m_entries.at(index).id;
}

// Gives the first match, or -1. The term must already be trimmed, since only case and equivalent
// character forms are ignored. The caller holds the lock.
qsizetype GlossaryStore::indexOfTerm(const QString& term) const
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const GlossaryEntry& entry) {
        return Unicode::equalIgnoringCase(entry.term, term);
    });
    return found == m_entries.cend() ? -1 : found - m_entries.cbegin();
}

// The index must be valid and the lock held. A variant equal to the term or to a known variant,
// ignoring case, is skipped, so the list has no such duplicates added here. Saving is left to the
// caller.
void GlossaryStore::addVariant(const QString& variant, qsizetype index)
{
    GlossaryEntry& entry = m_entries[index];
    if (Unicode::equalIgnoringCase(variant, entry.term))
        return;
    const bool known =
        std::any_of(entry.variants.cbegin(), entry.variants.cend(),
                    [&](const QString& existing) { return Unicode::equalIgnoringCase(existing, variant); });
    if (!known)
        entry.variants.append(variant);
}

std::optional<GlossaryEntry> GlossaryStore::removeVariant(const QString& termId, const QString& variant)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const GlossaryEntry& entry) { return entry.id == termId; });
    if (found == m_entries.end())
        return std::nullopt;
    // An entry that never had the variant is still returned and saved; only an unknown id gives
    // nothing.
    found->variants.removeIf(
        [&](const QString& existing) { return Unicode::equalIgnoringCase(existing, variant); });
    save();
    return *found;
}

void GlossaryStore::remove(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_entries.removeIf([&](const GlossaryEntry& entry) { return entry.id == id; });
    save();
}

void GlossaryStore::reassignId(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    if (from == to)
        return;
    // An unknown id changes nothing, for instance when the entry was deleted in the meantime.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const GlossaryEntry& entry) { return entry.id == from; });
    if (found == m_entries.end())
        return;
    found->id = to;
    save();
}

void GlossaryStore::upsertEntry(const GlossaryEntry& entry)
{
    std::lock_guard lock(m_mutex);
    // The id is tried first and the term second. If the list holds "local:A" with the term "Qt"
    // and the entry to store has the id "7" and the term "qt", the second search finds it. The
    // entry is then replaced as a whole, variants included, and keeps its place; an entry matched
    // by neither goes to the front.
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const GlossaryEntry& existing) { return existing.id == entry.id; });
    if (found == m_entries.end()) {
        found = std::find_if(m_entries.begin(), m_entries.end(), [&](const GlossaryEntry& existing) {
            return Unicode::equalIgnoringCase(existing.term, entry.term);
        });
    }
    if (found == m_entries.end())
        m_entries.prepend(entry);
    else
        *found = entry;
    save();
}

void GlossaryStore::applyQueued(const QList<GlossaryOp>& queued)
{
    applyAll(queued, false);
}

void GlossaryStore::catchUpWith(const QList<GlossaryOp>& queued)
{
    applyAll(queued, true);
}

void GlossaryStore::applyAll(const QList<GlossaryOp>& queued, bool dropUnreferenced)
{
    std::lock_guard lock(m_mutex);
    // Compared at the end to avoid a needless write. Sharing makes the copy cheap until an entry
    // changes.
    const QList<GlossaryEntry> before = m_entries;
    QSet<QString> referenced;
    for (const GlossaryOp& op : queued) {
        apply(op);
        // Every kind of change counts as a reference, even one that apply found nothing to do for.
        referenced.insert(op.localId);
    }
    if (dropUnreferenced) {
        // Only entries with a local id can be dropped. With an empty queue, "local:A" goes while
        // an entry with a service id stays.
        m_entries.removeIf([&](const GlossaryEntry& entry) {
            return isLocalId(entry.id) && !referenced.contains(entry.id);
        });
    }
    if (m_entries != before)
        save();
}

// Replays one change under the caller's lock without saving. Replaying a change that already took
// effect must do no harm: an upsert finds its entry again, a known variant is not added twice, and
// a removal finds nothing left to remove.
void GlossaryStore::apply(const GlossaryOp& op)
{
    const auto byId = [&](const QString& id) {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const GlossaryEntry& entry) { return entry.id == id; });
    };
    switch (op.kind) {
    case GlossaryOp::Kind::upsert: {
        const QString term = Unicode::trimmed(op.term);
        if (term.isEmpty())
            return;
        auto found = byId(op.localId);
        // The id wins over the term, so an entry found by id keeps the spelling it has. The
        // fallback to the term prevents a second entry for the same term under another id.
        qsizetype index = found == m_entries.end() ? indexOfTerm(term) : found - m_entries.begin();
        if (index < 0) {
            m_entries.prepend(GlossaryEntry{op.localId, term, {}});
            // The prepended entry stands at 0. The index is used from here on because the
            // insertion makes the iterator invalid.
            index = 0;
        } else if (isLocalId(m_entries.at(index).id) && !isLocalId(op.localId)) {
            // The queue already took the service's id; the file stopped before it did.
            m_entries[index].id = op.localId;
        }
        if (op.variant && !Unicode::trimmed(*op.variant).isEmpty())
            addVariant(Unicode::trimmed(*op.variant), index);
        return;
    }
    case GlossaryOp::Kind::removeVariant: {
        const auto found = byId(op.localId);
        if (found != m_entries.end())
            found->variants.removeIf([&](const QString& existing) {
                return Unicode::equalIgnoringCase(existing, op.variant.value_or(QString()));
            });
        return;
    }
    case GlossaryOp::Kind::deleteTerm:
        m_entries.removeIf([&](const GlossaryEntry& entry) { return entry.id == op.localId; });
        return;
    }
}

void GlossaryStore::load()
{
    const auto array = m_file.readArray();
    if (!array)
        return;
    // Filled aside, so that a single invalid entry rejects the whole file and m_entries stays
    // empty.
    QList<GlossaryEntry> entries;
    for (const QJsonValue& value : *array) {
        auto entry = GlossaryEntry::fromJson(value);
        if (!entry) {
            m_file.rejectContent();
            return;
        }
        entries.append(std::move(*entry));
    }
    m_entries = std::move(entries);
}

// Writes the full list. Apart from construction, callers hold the lock, so the files are written
// in the same order as the changes in memory.
void GlossaryStore::save()
{
    QJsonArray array;
    for (const GlossaryEntry& entry : std::as_const(m_entries))
        array.append(entry.toJson());
    m_file.write(array);
}
