/*
 * Sends each line to syslog and stderr, then to a sink if one is installed. The sink and its mutex
 * are function-local statics; write holds that mutex while it calls the sink, so a sink must not
 * itself log or call setSink.
 */
#include "Murlowe/platform/SystemLog.h"

#include <QSet>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace SystemLog {
namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Sink& installedSink()
{
    static Sink sink;
    return sink;
}

int priorityOf(Level level)
{
    switch (level) {
    case Level::warning:
        return LOG_WARNING;
    case Level::error:
        return LOG_ERR;
    case Level::info:
        break;
    }
    return LOG_INFO;
}

} // namespace

void write(const QString& line, Level level)
{
    const QByteArray utf8 = line.toUtf8();
    static const bool opened = [] {
        openlog("murlowe", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    // The line is passed as an argument to a fixed format, so a percent sign in it is printed as
    // it stands.
    syslog(priorityOf(level), "%s", utf8.constData());
    std::fprintf(stderr, "%s\n", utf8.constData());

    std::lock_guard lock(sinkMutex());
    if (installedSink())
        installedSink()(line, level);
}

void outliveItsReader()
{
    ::signal(SIGPIPE, SIG_IGN);
}

void warningOnce(const QString& line)
{
    static std::mutex mutex;
    // Never destroyed: a thread may still log while the process exits.
    static auto* const written = new QSet<QString>;
    {
        // The lock covers both the test and the insert, so of two threads with the same line just
        // one goes on to write it.
        std::lock_guard lock(mutex);
        if (written->contains(line))
            return;
        written->insert(line);
    }
    warning(line);
}

void setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

} // namespace SystemLog
