#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <memory>

// `future`, handed over on `context`'s thread: the returned future takes its outcome (value,
// failure or cancellation) there, or is cancelled if `context` goes first. Continuations
// attached to it without a context then run on `context`'s thread and never after it.
//
// Qt 6.4's `then(context, …)` is not enough when the future finishes on another thread: it
// checks the context there and posts to it, so a context destroyed in between receives an
// event after its death. A watcher owned by the context is disconnected under the future's
// own lock instead.
template <typename T> QFuture<T> guarded(QObject* context, QFuture<T> future)
{
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> handedOver = promise->future();
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise] {
        QFuture<T> finished = watcher->future();
        watcher->deleteLater();
        try {
            finished.waitForFinished();
            if (finished.isCanceled()) {
                promise->future().cancel();
            } else if constexpr (!std::is_void_v<T>) {
                promise->addResult(finished.result());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    watcher->setFuture(std::move(future));
    return handedOver;
}
