#include "Murlowe/correction/PostProcessing.h"

#include "Murlowe/correction/TextUnits.h"

#include <QPromise>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The two runners share this; whoever settles first decides.
struct Race {
    std::mutex mutex;
    std::condition_variable settledSignal;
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
        settledSignal.notify_all();
        promise.addResult(text);
        promise.finish();
        return true;
    }
};

} // namespace

QFuture<QString> PostProcessing::run(std::shared_ptr<PostProcessor> processor, const QString& raw,
                                     const QList<GlossaryEntry>& glossary, double timeoutSeconds)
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

    if (std::isinf(timeoutSeconds) && timeoutSeconds > 0)
        return result;
    const double seconds = std::isnan(timeoutSeconds) || timeoutSeconds < 0 ? 0.0 : timeoutSeconds;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    std::thread([race, raw, deadline] {
        {
            std::unique_lock lock(race->mutex);
            race->settledSignal.wait_until(lock, deadline, [&] { return race->settled; });
        }
        if (race->settle(raw))
            race->work.cancel();
    }).detach();
    return result;
}
