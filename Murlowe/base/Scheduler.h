#pragma once

#include <functional>
#include <utility>

// A pending delayed call. Cancelling it, or destroying the handle, means it will not run.
class ScheduledCall {
public:
    ScheduledCall() = default;
    explicit ScheduledCall(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    ScheduledCall(ScheduledCall&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    ScheduledCall& operator=(ScheduledCall&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ScheduledCall(const ScheduledCall&) = delete;
    ScheduledCall& operator=(const ScheduledCall&) = delete;
    ~ScheduledCall() { cancel(); }

    void cancel()
    {
        if (auto cancelNow = std::exchange(m_cancel, {}))
            cancelNow();
    }

private:
    std::function<void()> m_cancel;
};

// Runs work later on the thread that schedules it. Timed behaviour takes a Scheduler so tests can
// move time by hand instead of sleeping.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs `task` once after `delaySeconds` (negative or NaN: at the next turn of the event loop;
    // infinite: never), unless the returned handle is cancelled or destroyed first.
    [[nodiscard]] virtual ScheduledCall schedule(double delaySeconds, std::function<void()> task) = 0;

    // Event-loop timers of the calling thread.
    static Scheduler& main();
};
