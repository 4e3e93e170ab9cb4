#pragma once

#include "Murlowe/platform/SystemLog.h"

#include <QStringList>
#include <mutex>

// The lines written to the system log while it lives; the sink goes with it, however the test ends.
class LogCapture {
public:
    LogCapture()
    {
        SystemLog::setSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~LogCapture() { SystemLog::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    // The lines that contain `part`.
    QStringList matching(const QString& part) const { return lines().filter(part); }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
