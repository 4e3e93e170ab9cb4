#pragma once

#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/platform/NetworkPathSource.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>

class Failure;

// The one way the interface changes the glossary: the outbox first, then the local store, so a
// stop between the two files leaves a queued change the store catches up with at the next start.
// The outbox is sent in order to the service while the machine is online. Main thread only.
class GlossaryManager : public QObject {
    Q_OBJECT
public:
    struct AddResult {
        GlossaryEntry entry;
        // No entry had the term (ignoring case) before the change.
        bool wasNewTerm = false;
    };

    using PathSourceFactory = std::function<std::unique_ptr<NetworkPathSource>()>;

    GlossaryManager(GlossaryStore& store, std::unique_ptr<GlossaryOutbox> outbox,
                    std::shared_ptr<APIClientProtocol> api, PathSourceFactory pathSources,
                    QObject* parent = nullptr);
    ~GlossaryManager() override;

    const QList<GlossaryEntry>& entries() const { return m_entries; }
    bool isOnline() const { return m_isOnline; }
    bool isFlushing() const { return m_isFlushing; }

    // Starts watching the network path and sends what the outbox holds; later calls do nothing.
    void start();

    // Absent when the trimmed term is empty.
    std::optional<AddResult> addTerm(const QString& term);
    // Absent when the trimmed variant (or the trimmed term) is empty.
    std::optional<AddResult> addVariant(const QString& term, const QString& variant);
    void removeVariant(const QString& termId, const QString& variant);
    void deleteTerm(const QString& id);

    // Replaces the glossary by the service's, keeping terms made here that are still on their way,
    // and shows every change still queued over it. A list asked for before the service answered a
    // change may predate that change: it is asked for again, a few times at most, then once more
    // after the queue is flushed, and otherwise left unmerged. Never fails: a failed fetch is logged
    // and the store stays as it was.
    QFuture<void> refreshFromServer();
    // Sends the queue from its head until it is empty or a call fails in a way a later try may
    // mend. A change the service refuses for good is dropped, and a refresh follows the loop.
    // Never fails.
    QFuture<void> flush();

signals:
    void entriesChanged();
    void flushFinished();

private:
    void publish();
    void scheduleFlush();
    // Whether a list overlapped by answered changes on every try is asked for again, once the
    // queue is out.
    enum class AfterFlush { askAgain, leave };
    void fetchServerList(std::shared_ptr<QPromise<void>> done, int triesLeft, AfterFlush afterFlush);
    void mergeServerList(QList<GlossaryEntry> server);
    // Takes an answered change off the queue: the service holds it from now on.
    void changeAnswered(const GlossaryOp& op);
    void onPathUpdated(bool satisfied);
    void sendNext();
    void onUpsertAnswered(const GlossaryOp& op, const GlossaryEntry& answer);
    // True when the loop goes on with the next change.
    bool onCallFailed(const GlossaryOp& op, const std::exception_ptr& error);
    void endFlush();

    template <typename T, typename OnAnswer>
    void send(const GlossaryOp& op, QFuture<T> call, OnAnswer onAnswer);

    QList<GlossaryEntry> m_entries;
    GlossaryStore& m_store;
    std::unique_ptr<GlossaryOutbox> m_outbox;
    std::shared_ptr<APIClientProtocol> m_api;
    PathSourceFactory m_pathSources;
    std::unique_ptr<NetworkPathSource> m_monitor;
    bool m_isOnline = true;
    bool m_isFlushing = false;
    // A change was refused for good during this flush.
    bool m_refreshAfterFlush = false;
    // Counts the changes the service has answered: a list asked for before the latest of them may
    // predate it, and merging it would undo the change.
    quint64 m_answeredChanges = 0;
    std::shared_ptr<QPromise<void>> m_flushDone;
};
