#include "Murlowe/correction/PostProcessing.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/correction/PostProcessingError.h"
#include "Murlowe/platform/SystemLog.h"

#include <QPromise>
#include <cmath>
#include <mutex>

namespace {

// The two runners share this; whoever settles first decides.
struct Race {
    std::mutex mutex;
    bool settled = false;
    QPromise<QString> promise;
    QFuture<QString> work;

    bool settle(const QString& text)
    {
        {
            const std::lock_guard lock(mutex);
            if (settled)
                return false;
            settled = true;
        }
        promise.addResult(text);
        promise.finish();
        return true;
    }

    void fallBack(const QString& raw, const QString& reason);
};

// The user gets the text as recognised either way; only the log tells why it was not cleaned up.
void logSkipped(const QString& reason)
{
    SystemLog::warning(QStringLiteral("Murlowe: clean-up skipped, the text stays as recognised: ") + reason);
}

// Whoever settles logs, so a failure that loses the race to the limit is not logged twice.
void Race::fallBack(const QString& raw, const QString& reason)
{
    if (settle(raw))
        logSkipped(reason);
}

QString reasonOf(PostProcessingError::Code code)
{
    return PostProcessingError{code}.localizedDescription();
}

} // namespace

QFuture<QString> PostProcessing::run(std::shared_ptr<PostProcessor> processor, const QString& raw,
                                     const QList<GlossaryEntry>& glossary, Scheduler& deadlines,
                                     double timeoutSeconds)
{
    auto race = std::make_shared<Race>();
    race->promise.start();
    const QFuture<QString> result = race->promise.future();

    QFuture<QString> work;
    try {
        work = processor->process(raw, glossary);
    } catch (...) {
        race->fallBack(raw, failureText(std::current_exception()));
        return result;
    }
    race->work = work;
    work.then(QtFuture::Launch::Sync,
              [race, raw, processor](QFuture<QString> done) {
                  QString text;
                  try {
                      // A failed future has no result to rethrow from: this is what rethrows.
                      done.waitForFinished();
                      if (done.resultCount() > 0)
                          text = Unicode::trimmed(done.result());
                  } catch (...) {
                      // Any failure of the processor leaves the text as it was given.
                      race->fallBack(raw, failureText(std::current_exception()));
                      return;
                  }
                  if (text.isEmpty())
                      race->fallBack(raw, reasonOf(PostProcessingError::Code::emptyResult));
                  else
                      race->settle(text);
              })
        .onCanceled([race, raw] { race->fallBack(raw, QStringLiteral("cancelled")); });

    // A limit of zero or less (or NaN) falls due at the next turn of the loop: only a processor that
    // has already finished wins. The call keeps its own handle, so it stays scheduled until it runs.
    auto deadline = std::make_shared<ScheduledCall>();
    *deadline = deadlines.schedule(timeoutSeconds, [race, raw, deadline] {
        if (!race->settle(raw))
            return;
        race->work.cancel();
        logSkipped(reasonOf(PostProcessingError::Code::timedOut));
    });
    return result;
}
