#include "Murlowe/glossary/GlossaryManager.h"

#include "Murlowe/base/APIError.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/platform/SystemLog.h"

#include <QPointer>
#include <QPromise>
#include <QSet>
#include <algorithm>

namespace {

const QString kLogPrefix = QStringLiteral("Murlowe glossary outbox: ");
// How often a refresh asks for the list while changes keep being answered under it.
constexpr int kListTries = 3;

bool hasTerm(const QList<GlossaryEntry>& entries, const QString& term)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&term](const GlossaryEntry& entry) {
        return Unicode::equalIgnoringCase(entry.term, term);
    });
}

// What a failed call means for the change it carried, apart from 403.
enum class Refusal {
    done,     // what the change asked for already holds on the service
    forGood,  // no retry could change the answer
    tryLater, // the way, the service or the sign-in may mend itself
};

Refusal refusalOf(GlossaryOp::Kind kind, const APIError& error)
{
    switch (error.kind()) {
    case APIError::Kind::Conflict:
    case APIError::Kind::Validation:
        return Refusal::forGood;
    case APIError::Kind::Other: {
        // No status is a failure the client met on its own; 408 asks to send again.
        const int status = error.statusCode();
        if (status < 400 || status > 499 || status == 408)
            return Refusal::tryLater;
        // The service has no such term: a removal from it or of it holds already.
        if ((status == 404 || status == 410) && kind != GlossaryOp::Kind::upsert)
            return Refusal::done;
        return Refusal::forGood;
    }
    default:
        return Refusal::tryLater;
    }
}

QString describedForLog(const APIError& error)
{
    QString text = error.localizedDescription();
    if (error.detail() && !error.detail()->isEmpty())
        text += QStringLiteral(" (") + *error.detail() + QLatin1Char(')');
    return text;
}

QFuture<void> finished()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace

GlossaryManager::GlossaryManager(GlossaryStore& store, std::unique_ptr<GlossaryOutbox> outbox,
                                 std::shared_ptr<APIClientProtocol> api, PathSourceFactory pathSources,
                                 QObject* parent)
    : QObject(parent), m_store(store), m_outbox(std::move(outbox)), m_api(std::move(api)),
      m_pathSources(std::move(pathSources))
{
    m_store.catchUpWith(m_outbox->ops());
    m_entries = m_store.all();
}

GlossaryManager::~GlossaryManager()
{
    if (m_flushDone)
        m_flushDone->finish();
}

void GlossaryManager::start()
{
    if (m_monitor)
        return;
    m_monitor = m_pathSources();
    connect(m_monitor.get(), &NetworkPathSource::pathUpdated, this, &GlossaryManager::onPathUpdated);
    m_monitor->start();
    scheduleFlush();
}

void GlossaryManager::onPathUpdated(bool satisfied)
{
    const bool wasOffline = !m_isOnline;
    m_isOnline = satisfied;
    if (satisfied && wasOffline)
        flush();
}

std::optional<GlossaryManager::AddResult> GlossaryManager::addTerm(const QString& term)
{
    const QString trimmed = Unicode::trimmed(term);
    if (trimmed.isEmpty())
        return std::nullopt;
    const bool wasNewTerm = !hasTerm(m_entries, trimmed);
    const QString id = m_store.idOfTerm(trimmed).value_or(GlossaryStore::makeLocalId());
    m_outbox->enqueueUpsert(id, trimmed, std::nullopt);
    const auto entry = m_store.upsert(trimmed, std::nullopt, id);
    if (!entry)
        return std::nullopt;
    publish();
    scheduleFlush();
    return AddResult{*entry, wasNewTerm};
}

std::optional<GlossaryManager::AddResult> GlossaryManager::addVariant(const QString& term,
                                                                      const QString& variant)
{
    const QString trimmedVariant = Unicode::trimmed(variant);
    // A blank term can only come from the service's data; the store would refuse it.
    if (trimmedVariant.isEmpty() || Unicode::trimmed(term).isEmpty())
        return std::nullopt;
    const bool wasNewTerm = !hasTerm(m_entries, term);
    const QString id = m_store.idOfTerm(term).value_or(GlossaryStore::makeLocalId());
    m_outbox->enqueueUpsert(id, term, trimmedVariant);
    const auto entry = m_store.upsert(term, trimmedVariant, id);
    if (!entry)
        return std::nullopt;
    publish();
    scheduleFlush();
    return AddResult{*entry, wasNewTerm};
}

void GlossaryManager::removeVariant(const QString& termId, const QString& variant)
{
    m_outbox->enqueueRemoveVariant(termId, variant);
    m_store.removeVariant(termId, variant);
    publish();
    scheduleFlush();
}

void GlossaryManager::deleteTerm(const QString& id)
{
    m_outbox->enqueueDelete(id);
    m_store.remove(id);
    publish();
    scheduleFlush();
}

QFuture<void> GlossaryManager::refreshFromServer()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    fetchServerList(done, kListTries, AfterFlush::askAgain);
    return done->future();
}

void GlossaryManager::fetchServerList(std::shared_ptr<QPromise<void>> done, int triesLeft,
                                      AfterFlush afterFlush)
{
    const quint64 answeredBefore = m_answeredChanges;
    guarded(this, m_api->glossary())
        .then([this, done, triesLeft, afterFlush, answeredBefore](QFuture<QList<GlossaryEntry>> answer) {
            QList<GlossaryEntry> server;
            try {
                server = answer.result();
            } catch (...) {
                SystemLog::warning(QStringLiteral("Murlowe glossary: refresh failed — ") +
                                   failureText(std::current_exception()));
                publish();
                done->finish();
                return;
            }
            if (m_answeredChanges != answeredBefore) {
                // The list may predate a change the service took meanwhile. Once the tries are
                // spent the store stays as it is (it already holds every answered change), and what
                // changed on the service comes in with a list asked for when the queue is out, as
                // nothing is answered under it then.
                if (triesLeft > 1) {
                    fetchServerList(done, triesLeft - 1, afterFlush);
                    return;
                }
                if (afterFlush == AfterFlush::askAgain) {
                    publish();
                    guarded(this, flush()).then([this, done] {
                        fetchServerList(done, 1, AfterFlush::leave);
                    });
                    return;
                }
            } else {
                mergeServerList(std::move(server));
            }
            publish();
            guarded(this, flush()).then([done] { done->finish(); });
        })
        // A manager going away cancels too: then there is nothing left to publish to.
        .onCanceled([manager = QPointer<GlossaryManager>(this), done] {
            if (manager)
                manager->publish();
            done->finish();
        });
}

void GlossaryManager::mergeServerList(QList<GlossaryEntry> server)
{
    // A term the user deleted here stays deleted until the service has it too.
    server.removeIf([this](const GlossaryEntry& entry) { return m_outbox->hasQueuedDelete(entry.id); });
    const QSet<QString> pending = m_outbox->pendingLocalIds();
    QSet<QString> serverTerms;
    for (const GlossaryEntry& entry : std::as_const(server))
        serverTerms.insert(Unicode::lowercased(entry.term));
    QList<GlossaryEntry> merged = server;
    for (const GlossaryEntry& entry : m_store.all()) {
        if (GlossaryStore::isLocalId(entry.id) && pending.contains(entry.id) &&
            !serverTerms.contains(Unicode::lowercased(entry.term)))
            merged.append(entry);
    }
    m_store.replaceAll(merged, m_outbox->ops());
}

QFuture<void> GlossaryManager::flush()
{
    if (m_isFlushing || !m_isOnline || m_outbox->isEmpty())
        return finished();
    m_isFlushing = true;
    m_flushDone = std::make_shared<QPromise<void>>();
    m_flushDone->start();
    const QFuture<void> done = m_flushDone->future();
    sendNext();
    return done;
}

void GlossaryManager::sendNext()
{
    while (const auto op = m_outbox->first()) {
        switch (op->kind) {
        case GlossaryOp::Kind::upsert:
            send(*op, m_api->upsertGlossary(op->term, op->variant),
                 [this](const GlossaryOp& sent, const GlossaryEntry& answer) {
                     onUpsertAnswered(sent, answer);
                 });
            return;
        case GlossaryOp::Kind::removeVariant:
        case GlossaryOp::Kind::deleteTerm:
            // The service never saw a term with a local id: nothing to tell it.
            if (GlossaryStore::isLocalId(op->localId)) {
                m_outbox->remove(op->sequence);
                continue;
            }
            if (op->kind == GlossaryOp::Kind::removeVariant) {
                send(*op, m_api->removeVariant(op->localId, op->variant.value_or(QString())),
                     [this](const GlossaryOp& sent, const GlossaryEntry&) { changeAnswered(sent); });
            } else {
                send(*op, m_api->deleteGlossary(op->localId),
                     [this](const GlossaryOp& sent) { changeAnswered(sent); });
            }
            return;
        }
    }
    endFlush();
}

template <typename T, typename OnAnswer>
void GlossaryManager::send(const GlossaryOp& op, QFuture<T> call, OnAnswer onAnswer)
{
    m_outbox->markSending(op.sequence);
    guarded(this, std::move(call))
        .then([this, op, onAnswer](QFuture<T> answer) {
            try {
                if constexpr (std::is_void_v<T>) {
                    answer.waitForFinished();
                    onAnswer(op);
                } else {
                    onAnswer(op, answer.result());
                }
            } catch (...) {
                if (!onCallFailed(op, std::current_exception()))
                    return;
            }
            sendNext();
        })
        .onCanceled([manager = QPointer<GlossaryManager>(this), op] {
            if (manager)
                manager->onCallFailed(op, std::make_exception_ptr(FailureOf<APIError>(APIError::network())));
        });
}

void GlossaryManager::onUpsertAnswered(const GlossaryOp& op, const GlossaryEntry& answer)
{
    if (answer.id != op.localId) {
        m_outbox->rewriteId(op.localId, answer.id);
        m_store.reassignId(op.localId, answer.id);
    }
    // Deleted while the answer was on its way: the queued deletion goes out, nothing comes back.
    if (!m_outbox->hasQueuedDelete(answer.id))
        m_store.upsertEntry(answer);
    changeAnswered(op);
    // The answer predates the changes queued behind it; they must not vanish until they are sent.
    m_store.applyQueued(m_outbox->ops());
    publish();
}

bool GlossaryManager::onCallFailed(const GlossaryOp& op, const std::exception_ptr& error)
{
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const FailureOf<APIError>& failure) {
        if (failure.error().kind() == APIError::Kind::Forbidden) {
            SystemLog::warning(kLogPrefix + QStringLiteral("403 forbidden, drop op ") + op.localId);
            m_outbox->remove(op.sequence);
            return true;
        }
        switch (refusalOf(op.kind, failure.error())) {
        case Refusal::done:
            changeAnswered(op);
            return true;
        case Refusal::forGood:
            SystemLog::warning(kLogPrefix + QStringLiteral("refused, drop op ") + op.localId +
                               QStringLiteral(" — ") + describedForLog(failure.error()));
            m_outbox->remove(op.sequence);
            // The store still shows the refused change; the service's copy puts it right.
            m_refreshAfterFlush = true;
            return true;
        case Refusal::tryLater:
            break;
        }
        description = failure.localizedDescription();
    } catch (...) {
        description = failureText(std::current_exception());
    }
    SystemLog::warning(kLogPrefix + QStringLiteral("flush paused — ") + description);
    m_outbox->clearSending();
    endFlush();
    return false;
}

void GlossaryManager::changeAnswered(const GlossaryOp& op)
{
    m_outbox->remove(op.sequence);
    ++m_answeredChanges;
}

void GlossaryManager::endFlush()
{
    m_isFlushing = false;
    if (auto done = std::exchange(m_flushDone, nullptr))
        done->finish();
    emit flushFinished();
    if (std::exchange(m_refreshAfterFlush, false))
        refreshFromServer();
}

void GlossaryManager::publish()
{
    m_entries = m_store.all();
    emit entriesChanged();
}

void GlossaryManager::scheduleFlush()
{
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}
