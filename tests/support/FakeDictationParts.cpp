/*
 * Lets a test decide when dictation's asynchronous steps end. Starting, stopping and cleaning up
 * each queue a started promise and hand back its future. The finish and fail calls then settle the
 * oldest promise in that queue and run the event loop, so that reactions queued there happen
 * before the test goes on.
 */
#include "tests/support/FakeDictationParts.h"

#include "Murlowe/base/Failure.h"

#include <QCoreApplication>

namespace {

// An engine failure with a given text, as engines report them.
struct EngineError {
    QString text;
    QString localizedDescription() const { return text; }
};

// The queued promise and the returned future share one state, so the future stays unfinished until
// the test takes the promise out again.
template <typename T> QFuture<T> pending(std::deque<std::shared_ptr<QPromise<T>>>& promises)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    promises.push_back(promise);
    return promise->future();
}

// The deque must hold a promise, as front() on an empty one is undefined: the operation has to be
// called before it is finished or failed.
template <typename T>
std::shared_ptr<QPromise<T>> takeFirst(std::deque<std::shared_ptr<QPromise<T>>>& promises)
{
    auto promise = promises.front();
    promises.pop_front();
    return promise;
}

template <typename T> void fail(std::deque<std::shared_ptr<QPromise<T>>>& promises, const QException& failure)
{
    auto promise = takeFirst(promises);
    // The exception has to be stored before finish(), since a finished promise accepts none.
    promise->setException(failure);
    promise->finish();
    QCoreApplication::processEvents();
}

} // namespace

QFuture<void> FakeEngine::warmUp()
{
    return QtFuture::makeReadyFuture();
}

QFuture<void> FakeEngine::startRecording()
{
    return pending(starts);
}

QFuture<QString> FakeEngine::stopAndTranscribe()
{
    return pending(stops);
}

void FakeEngine::finishStart()
{
    takeFirst(starts)->finish();
    QCoreApplication::processEvents();
}

void FakeEngine::failStart(const QString& description)
{
    fail(starts, FailureOf<EngineError>(EngineError{description}));
}

void FakeEngine::failStart(const QException& failure)
{
    fail(starts, failure);
}

void FakeEngine::refuseStart()
{
    fail(starts, FailureOf<WhisperCoreMLBridgeError>(WhisperCoreMLBridgeError::microphoneDenied()));
}

void FakeEngine::finishStop(const QString& text)
{
    auto promise = takeFirst(stops);
    promise->addResult(text);
    promise->finish();
    QCoreApplication::processEvents();
}

void FakeEngine::failStop(const QString& description)
{
    fail(stops, FailureOf<EngineError>(EngineError{description}));
}

void FakeIndicator::show(DictationState state)
{
    // Indexed by the state's numeric value, so the order must follow the enumerators; value 1
    // records "show:Recording".
    static const char* const kNames[] = {"Idle",       "Recording", "Transcribing",
                                         "MicBlocked", "MicBusy",   "NotSignedIn"};
    calls << QStringLiteral("show:") + QLatin1String(kNames[int(state)]);
}

QString FakeCorrection::correctWithGlossary(const QString& text)
{
    return QString(text).replace(QStringLiteral("мурлоу"), QStringLiteral("Murlowe"));
}

QFuture<QString> FakeCorrection::cleanUp(const QString& raw, double timeoutSeconds)
{
    cleanUpInputs << raw;
    lastTimeout = timeoutSeconds;
    return pending(cleanUps);
}

void FakeCorrection::finishCleanUp(const QString& text)
{
    auto promise = takeFirst(cleanUps);
    promise->addResult(text);
    promise->finish();
    QCoreApplication::processEvents();
}
