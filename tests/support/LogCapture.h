#pragma once

#include "Murlowe/platform/SystemLog.h"

#include <QStringList>
#include <mutex>
#include <optional>

// The lines written to the system log while it lives; the sink goes with it, however the test ends.
class LogCapture {
public:
    LogCapture()
    {
        SystemLog::setSink([this](const QString& line, SystemLog::Level level) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
            m_levels.append(level);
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
        m_levels.clear();
    }
    // The lines that contain `part`.
    QStringList matching(const QString& part) const { return lines().filter(part); }
    // The level of the first line that contains `part`, if any.
    std::optional<SystemLog::Level> levelOf(const QString& part) const
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (m_lines.at(i).contains(part))
                return m_levels.at(i);
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QList<SystemLog::Level> m_levels;
};
