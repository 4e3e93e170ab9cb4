#pragma once

#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/glossary/GlossaryOp.h"
#include "Murlowe/glossary/JsonFile.h"

#include <QList>
#include <mutex>
#include <optional>

// The on-device glossary, kept in glossary.json. Every operation takes one lock and writes the
// file before releasing it, so the store may be used from any thread.
class GlossaryStore {
public:
    explicit GlossaryStore(const QString& filePath);
    GlossaryStore(const GlossaryStore&) = delete;
    GlossaryStore& operator=(const GlossaryStore&) = delete;

    static const QString& localIdPrefix();
    static bool isLocalId(const QString& id);
    static QString makeLocalId();

    QList<GlossaryEntry> all() const;
    // The service's copy, with the changes still queued shown over it (applied again in order; each
    // is idempotent): they must not vanish until they are sent.
    void replaceAll(const QList<GlossaryEntry>& entries, const QList<GlossaryOp>& queued = {});
    // Adds the term (first in the list, with `newId`, else a fresh local id) or the variant to the
    // entry with that term, ignoring case. Absent, changing nothing, when the trimmed term is empty.
    std::optional<GlossaryEntry> upsert(const QString& term, const std::optional<QString>& variant,
                                        const QString& newId = {});
    // The id of the entry with that term, ignoring case.
    std::optional<QString> idOfTerm(const QString& term) const;
    std::optional<GlossaryEntry> removeVariant(const QString& termId, const QString& variant);
    void remove(const QString& id);
    void reassignId(const QString& from, const QString& to);
    // Stores the server's entry over the one with its id, else over the one with its term.
    void upsertEntry(const GlossaryEntry& entry);
    // Shows the queued changes over the service's entry an answer has just stored: applies them
    // again in order. Writes only when something changed.
    void applyQueued(const QList<GlossaryOp>& queued);
    // Brings the store level with the queued changes after a stop between writing the queue and
    // this file: applies them again and drops terms made here that no change refers to any more,
    // whose creation was folded away by a deletion. Writes only when something changed.
    void catchUpWith(const QList<GlossaryOp>& queued);

    // Where the glossary.json this store could not read at its start is kept, if it could not.
    const std::optional<QString>& keptAside() const { return m_file.keptAside(); }

private:
    void addVariant(const QString& variant, qsizetype index);
    qsizetype indexOfTerm(const QString& term) const;
    void applyAll(const QList<GlossaryOp>& queued, bool dropUnreferenced);
    void apply(const GlossaryOp& op);
    void load();
    void save();

    mutable std::mutex m_mutex;
    QList<GlossaryEntry> m_entries;
    JsonFile m_file;
};
