#pragma once

#include "Murlowe/base/Scheduler.h"

#include <QtGlobal>
#include <map>
#include <memory>

// A Scheduler whose time moves only when a test says so.
class ManualScheduler final : public Scheduler {
public:
    ScheduledCall schedule(double delaySeconds, std::function<void()> task) override;

    // Moves time forward, running every call that falls due, in order of its due time.
    void advance(double seconds);
    double now() const { return m_now; }
    int pendingCount() const { return int(m_calls.size()); }

private:
    double m_now = 0;
    quint64 m_nextId = 0;
    // (due time, order of scheduling) → task
    std::map<std::pair<double, quint64>, std::function<void()>> m_calls;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
