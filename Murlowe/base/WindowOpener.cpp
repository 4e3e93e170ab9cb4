/*
 * Passes window ids to the installed function, or queues them until there is one.
 */
#include "Murlowe/base/WindowOpener.h"

#include <utility>

void WindowOpener::setOpenFunction(OpenFunction open)
{
    m_open = std::move(open);
    if (!m_open)
        return;
    // Emptied before the calls, so each request is replayed once.
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& id : pending)
        m_open(id);
}

void WindowOpener::open(const QString& id)
{
    if (m_open)
        m_open(id);
    else
        m_pending.append(id);
}
