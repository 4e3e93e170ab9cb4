#include "Murlowe/correction/PostProcessing.h"

#include "Murlowe/base/Unicode.h"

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
};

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
        race->settle(raw);
        return result;
    }
    race->work = work;
    work.then(QtFuture::Launch::Sync,
              [race, raw, processor](QFuture<QString> done) {
                  QString text;
                  try {
                      if (done.resultCount() > 0)
                          text = Unicode::trimmed(done.result());
                  } catch (...) {
                      // Any failure of the processor leaves the text as it was given.
                  }
                  race->settle(text.isEmpty() ? raw : text);
              })
        .onCanceled([race, raw] { race->settle(raw); });

    // A limit of zero or less (or NaN) falls due at the next turn of the loop: only a processor that
    // has already finished wins. The call keeps its own handle, so it stays scheduled until it runs.
    auto deadline = std::make_shared<ScheduledCall>();
    *deadline = deadlines.schedule(timeoutSeconds, [race, raw, deadline] {
        if (race->settle(raw))
            race->work.cancel();
    });
    return result;
}
