/*
 * Implements delayed calls with one single-shot QTimer per call, which is deleted after it fires
 * or when its handle cancels it.
 */
#include "Murlowe/base/Scheduler.h"

#include <QPointer>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

class TimerScheduler final : public Scheduler {
public:
    ScheduledCall schedule(double delaySeconds, std::function<void()> task) override
    {
        if (std::isinf(delaySeconds) && delaySeconds > 0)
            return {};
        const double milliseconds =
            std::isnan(delaySeconds) || delaySeconds < 0 ? 0.0 : delaySeconds * 1000.0;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Clamped before the cast, since int holds only about 24.8 days of milliseconds.
        timer->setInterval(int(std::min(milliseconds, double(std::numeric_limits<int>::max()))));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
            // Deletion waits for the event loop, so the closure that holds `task` outlives the
            // call below.
            timer->deleteLater();
            task();
        });
        timer->start();
        // The pointer turns null once the timer is deleted, which makes a late cancel do nothing.
        return ScheduledCall([guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        });
    }
};

} // namespace

Scheduler& Scheduler::main()
{
    static TimerScheduler scheduler;
    return scheduler;
}
