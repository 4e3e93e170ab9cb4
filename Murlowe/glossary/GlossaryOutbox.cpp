/*
 * Keeps the pending changes in queueing order and rewrites the whole file after the list is
 * changed. Each change gets a sequence number when it enters the list, and the sending mark and
 * remove find it by that number, since its position and its id may change meanwhile. Only a
 * deletion folds earlier changes away, and it spares the one marked as being sent.
 */
#include "Murlowe/glossary/GlossaryOutbox.h"

#include "Murlowe/glossary/GlossaryStore.h"

#include <algorithm>

GlossaryOutbox::GlossaryOutbox(const QString& filePath) : m_file(filePath)
{
    load();
}

std::optional<GlossaryOp> GlossaryOutbox::first() const
{
    if (m_ops.isEmpty())
        return std::nullopt;
    return m_ops.first();
}

void GlossaryOutbox::enqueueUpsert(const QString& localId, const QString& term,
                                   const std::optional<QString>& variant)
{
    append(GlossaryOp::upsert(localId, term, variant));
    save();
}

void GlossaryOutbox::enqueueRemoveVariant(const QString& localId, const QString& variant)
{
    append(GlossaryOp::removeVariant(localId, variant));
    save();
}

void GlossaryOutbox::enqueueDelete(const QString& localId)
{
    const auto isSending = [this](const GlossaryOp& op) { return m_sending && op.sequence == *m_sending; };
    bool unsentCreation = false;
    bool sendingForId = false;
    // Both facts must be gathered before the removal below, which takes away the changes they are
    // read from.
    for (const GlossaryOp& op : std::as_const(m_ops)) {
        if (op.localId != localId)
            continue;
        if (isSending(op))
            sendingForId = true;
        else if (op.kind == GlossaryOp::Kind::upsert)
            unsentCreation = true;
    }
    // Drops every unsent change for the id, an earlier deletion included. With only an unsent
    // upsert for "local:A" queued, the queue loses it and gets no deletion. With a service id, the
    // deletion takes the place of the dropped changes.
    m_ops.removeIf([&](const GlossaryOp& op) { return op.localId == localId && !isSending(op); });
    // While its creation is on the way the server may already hold the term: the deletion goes
    // out behind it and picks up the server's id with it.
    if (!(GlossaryStore::isLocalId(localId) && unsentCreation && !sendingForId))
        append(GlossaryOp::deleteTerm(localId));
    save();
}

void GlossaryOutbox::removeFirst()
{
    if (m_ops.isEmpty())
        return;
    remove(m_ops.first().sequence);
}

bool GlossaryOutbox::remove(quint64 sequence)
{
    // An empty mark equals no number. The mark is cleared even if the change itself is no longer
    // queued.
    if (m_sending == sequence)
        m_sending.reset();
    const auto found = std::find_if(m_ops.begin(), m_ops.end(),
                                    [sequence](const GlossaryOp& op) { return op.sequence == sequence; });
    if (found == m_ops.end())
        return false;
    m_ops.erase(found);
    save();
    return true;
}

void GlossaryOutbox::rewriteId(const QString& from, const QString& to)
{
    if (from == to)
        return;
    // The change being sent is rewritten too. Later changes for the same entry thus carry the new
    // id when their turn comes.
    for (GlossaryOp& op : m_ops)
        op = op.rewritingId(from, to);
    save();
}

QSet<QString> GlossaryOutbox::pendingLocalIds() const
{
    QSet<QString> ids;
    for (const GlossaryOp& op : m_ops)
        ids.insert(op.localId);
    return ids;
}

bool GlossaryOutbox::hasQueuedDelete(const QString& id) const
{
    return std::any_of(m_ops.begin(), m_ops.end(), [&id](const GlossaryOp& op) {
        return op.kind == GlossaryOp::Kind::deleteTerm && op.localId == id;
    });
}

void GlossaryOutbox::append(GlossaryOp op)
{
    // Numbers start at 1 and are not reused within a run, so the default 0 of a change outside the
    // queue matches none inside it.
    op.sequence = m_nextSequence++;
    m_ops.append(std::move(op));
}

void GlossaryOutbox::load()
{
    const auto array = m_file.readArray();
    if (!array)
        return;
    // Collected aside so that one unreadable element rejects the whole file and leaves the queue
    // empty, rather than half loaded.
    QList<GlossaryOp> ops;
    for (const QJsonValue& value : *array) {
        auto op = GlossaryOp::fromJson(value);
        if (!op) {
            m_file.rejectContent();
            return;
        }
        ops.append(std::move(*op));
    }
    // Numbers the changes afresh in file order, which is also the order they are sent in.
    for (GlossaryOp& op : ops)
        append(std::move(op));
}

void GlossaryOutbox::save()
{
    QJsonArray array;
    for (const GlossaryOp& op : std::as_const(m_ops))
        array.append(op.toJson());
    m_file.write(array);
}
