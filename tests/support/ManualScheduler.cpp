/*
 * Keeps tasks in a map sorted by due time, then by order of scheduling, and runs them inside
 * advance(). A task scheduled by a running one joins the same pass if it falls due in time.
 */
#include "tests/support/ManualScheduler.h"

#include <cmath>
#include <limits>

ScheduledCall ManualScheduler::schedule(double delaySeconds, std::function<void()> task)
{
    double due = m_now;
    if (std::isinf(delaySeconds) && delaySeconds > 0)
        due = std::numeric_limits<double>::infinity();
    else if (!std::isnan(delaySeconds) && delaySeconds > 0)
        due = m_now + delaySeconds;
    const auto key = std::make_pair(due, m_nextId++);
    m_calls.emplace(key, std::move(task));
    std::weak_ptr<bool> alive = m_alive;
    return ScheduledCall([this, alive, key] {
        if (alive.lock())
            m_calls.erase(key);
    });
}

void ManualScheduler::advance(double seconds)
{
    const double target = m_now + seconds;
    while (!m_calls.empty() && m_calls.begin()->first.first <= target) {
        // Taken out before it runs, so the task may schedule or cancel others freely.
        auto node = m_calls.extract(m_calls.begin());
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
    }
    m_now = target;
}
