/*
 * Checks that guarded ties a future to a context object: the outcome arrives on the context's
 * thread, and destroying the context cancels what was handed out. A QPromise plays the work and is
 * finished from a std::thread. The main thread then processes events by hand, because that is
 * where the outcome is delivered. A running QCoreApplication is therefore needed.
 */
#include "Murlowe/base/GuardedFuture.h"

#include <QCoreApplication>
#include <QException>
#include <QPromise>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace {

// raise throws with the static type Broken, so the type survives the trip through the future and
// the onFailed handler taking a Broken can match it.
class Broken : public QException {
public:
    void raise() const override { throw *this; }
    Broken* clone() const override { return new Broken(*this); }
};

// Delivery needs this thread's event loop, so blocking on the future would wait for something that
// can't arrive.
void drainUntil(const QFuture<void>& future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// The source finishes on another thread; the continuation sees its outcome on the GUI thread.
TEST(GuardedFutureTest, HandsEveryOutcomeOverOnTheContextsThread)
{
    enum class Outcome { value, failure, cancelled };
    for (const Outcome outcome : {Outcome::value, Outcome::failure, Outcome::cancelled}) {
        QObject context;
        QPromise<int> source;
        source.start();
        QThread* ranOn = nullptr;
        std::optional<int> value;
        bool failed = false;
        QFuture<int> handed = guarded(&context, source.future());
        // Attached before the finishing thread starts, so the handover is in place when the
        // outcome comes. A failure skips then and goes to onFailed; a cancellation skips both, yet
        // the chain still finishes and ends the wait.
        QFuture<void> chain = handed
                                  .then([&](int result) {
                                      ranOn = QThread::currentThread();
                                      value = result;
                                  })
                                  .onFailed([&](const Broken&) {
                                      ranOn = QThread::currentThread();
                                      failed = true;
                                  });
        std::thread finisher([&] {
            if (outcome == Outcome::value)
                source.addResult(42);
            else if (outcome == Outcome::failure)
                source.setException(Broken());
            else
                source.future().cancel();
            source.finish();
        });
        finisher.join();
        drainUntil(chain);

        EXPECT_EQ(value, outcome == Outcome::value ? std::optional<int>(42) : std::nullopt);
        EXPECT_EQ(failed, outcome == Outcome::failure);
        // After a cancellation no handler has run, so ranOn is still null.
        if (outcome != Outcome::cancelled) {
            EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
        }
        // A QFuture that holds an exception also reports itself as cancelled, so failure and
        // cancellation both give true.
        EXPECT_EQ(handed.isCanceled(), outcome != Outcome::value);
    }
}

// Gone before the work ends: nothing runs on its behalf, and the work may still finish safely.
TEST(GuardedFutureTest, AContextThatIsGoneGetsNothing)
{
    auto context = std::make_unique<QObject>();
    QPromise<void> source;
    source.start();
    bool ran = false;
    bool failed = false;
    QFuture<void> handed = guarded(context.get(), source.future());
    handed.then([&] { ran = true; }).onFailed([&] { failed = true; });
    // The future must be finished and cancelled as soon as the destructor returns, with no events
    // processed in between.
    context.reset();
    EXPECT_TRUE(handed.isFinished());
    EXPECT_TRUE(handed.isCanceled());

    std::thread finisher([&] { source.finish(); });
    finisher.join();
    // Gives anything still queued a chance to run before the flags are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(failed);
}

// Many contexts dying while their work finishes on other threads at the same moment.
TEST(GuardedFutureTest, DyingContextsRaceFinishingWork)
{
    constexpr int kRounds = 200;
    int ran = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The promise is shared with the thread, which keeps it alive until finish has returned.
        auto context = std::make_unique<QObject>();
        auto source = std::make_shared<QPromise<void>>();
        source->start();
        guarded(context.get(), source->future()).then([&ran] { ++ran; });
        std::thread finisher([source] { source->finish(); });
        // Races with finish on the other thread. Either may win, but a continuation needs this
        // thread's events, which are processed after the context is gone, so the count stays 0.
        context.reset();
        finisher.join();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ran, 0);
}

} // namespace
