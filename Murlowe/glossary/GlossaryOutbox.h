#pragma once

#include "Murlowe/glossary/GlossaryOp.h"
#include "Murlowe/glossary/JsonFile.h"

#include <QList>
#include <QSet>

// The persisted queue of server changes, oldest first. Used on the main thread only.
class GlossaryOutbox {
public:
    explicit GlossaryOutbox(const QString& filePath);

    bool isEmpty() const { return m_ops.isEmpty(); }
    std::optional<GlossaryOp> first() const;
    const QList<GlossaryOp>& ops() const { return m_ops; }

    void enqueueUpsert(const QString& localId, const QString& term, const std::optional<QString>& variant);
    void enqueueRemoveVariant(const QString& localId, const QString& variant);
    // Folds the deletion into the changes queued for that id; a term created here and never
    // sent is not sent at all.
    void enqueueDelete(const QString& localId);
    void removeFirst();
    void rewriteId(const QString& from, const QString& to);
    QSet<QString> pendingLocalIds() const;
    bool hasQueuedDelete(const QString& id) const;

    // The change being sent stays queued until its answer: a deletion made meanwhile must not
    // fold it away, since the server may already hold the term.
    void markSending(quint64 sequence) { m_sending = sequence; }
    void clearSending() { m_sending.reset(); }
    // Removes the change with that sequence wherever it now stands; false when it is gone.
    bool remove(quint64 sequence);

    // Where the queue file this outbox could not read at its start is kept, if it could not.
    const std::optional<QString>& keptAside() const { return m_file.keptAside(); }

private:
    void append(GlossaryOp op);
    void load();
    void save();

    QList<GlossaryOp> m_ops;
    std::optional<quint64> m_sending;
    quint64 m_nextSequence = 1;
    JsonFile m_file;
};
