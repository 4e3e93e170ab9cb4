/*
 * Each glossary call records itself in `calls` and hands answer() a closure that reads or changes
 * `server`; answer() ties it to a promise and either queues it for release() or posts it to the
 * event loop. The closure runs when the answer is delivered, not when the call is made, so a held
 * upsert leaves `server` untouched until its turn. A queued failure is bound at call time and
 * replaces the closure altogether.
 */
#include "ScriptedGlossaryClient.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/Unicode.h"

#include <QPromise>
#include <QTimer>
#include <memory>

template <typename T> QFuture<T> ScriptedGlossaryClient::answer(QString call, std::function<T()> serve)
{
    calls.append(std::move(call));
    // Shared because std::function needs a copyable closure and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    std::optional<APIError> failure;
    if (!failures.isEmpty())
        failure = failures.takeFirst();
    auto respond = [promise, failure, serve = std::move(serve)] {
        if (failure) {
            promise->setException(FailureOf<APIError>(*failure));
        } else if constexpr (std::is_void_v<T>) {
            serve();
        } else {
            promise->addResult(serve());
        }
        promise->finish();
    };
    // `hold` is read once per call: clearing it later does not free the answers already queued.
    // The timer's context object drops a pending answer when the client is destroyed, so `this`
    // inside `serve` never dangles.
    if (hold)
        m_held.append(respond);
    else
        QTimer::singleShot(0, &m_alive, respond);
    return promise->future();
}

template <typename T> QFuture<T> ScriptedGlossaryClient::unused()
{
    // Unlike answer(), this future is finished before it is returned, and the call is neither
    // recorded nor charged a queued failure.
    QPromise<T> promise;
    promise.start();
    promise.setException(FailureOf<APIError>(APIError::other(QStringLiteral("not scripted"))));
    promise.finish();
    return promise.future();
}

bool ScriptedGlossaryClient::release()
{
    if (m_held.isEmpty())
        return false;
    // Taken off the list before it runs, so code that reacts to the answer may call release() or
    // queue new calls.
    m_held.takeFirst()();
    return true;
}

QFuture<QList<GlossaryEntry>> ScriptedGlossaryClient::glossary()
{
    return answer<QList<GlossaryEntry>>(QStringLiteral("glossary"), [this] { return server; });
}

QFuture<GlossaryEntry> ScriptedGlossaryClient::upsertGlossary(const QString& term,
                                                              const std::optional<QString>& variant)
{
    const QString call =
        QStringLiteral("upsert ") + term + (variant ? QStringLiteral(" ") + *variant : QString());
    return answer<GlossaryEntry>(call, [this, term, variant] {
        auto found = std::find_if(server.begin(), server.end(), [&](const GlossaryEntry& entry) {
            return Unicode::equalIgnoringCase(entry.term, term);
        });
        if (found == server.end()) {
            QString id;
            // Skips ids a test put into `server` itself: with S1 already there, the first new
            // entry gets S2.
            do
                id = QStringLiteral("S%1").arg(m_nextId++);
            while (std::any_of(server.cbegin(), server.cend(),
                               [&id](const GlossaryEntry& e) { return e.id == id; }));
            server.append({id, term, {}});
            // append() may move the elements, so the old iterator cannot be used.
            found = server.end() - 1;
        }
        // Terms match regardless of case, but variants are compared exactly, so "fu" and "Fu" are
        // both kept.
        if (variant && !found->variants.contains(*variant))
            found->variants.append(*variant);
        return *found;
    });
}

QFuture<GlossaryEntry> ScriptedGlossaryClient::removeVariant(const QString& termId, const QString& variant)
{
    return answer<GlossaryEntry>(QStringLiteral("removeVariant ") + termId + QStringLiteral(" ") + variant,
                                 [this, termId, variant] {
                                     for (GlossaryEntry& entry : server) {
                                         if (entry.id == termId) {
                                             entry.variants.removeAll(variant);
                                             return entry;
                                         }
                                     }
                                     // An unknown id is answered with an entry without a term, not
                                     // with a failure.
                                     return GlossaryEntry{termId, QString(), {}};
                                 });
}

QFuture<void> ScriptedGlossaryClient::deleteGlossary(const QString& id)
{
    return answer<void>(QStringLiteral("delete ") + id, [this, id] {
        server.removeIf([&id](const GlossaryEntry& entry) { return entry.id == id; });
    });
}
