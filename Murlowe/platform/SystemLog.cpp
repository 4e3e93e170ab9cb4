#include "Murlowe/platform/SystemLog.h"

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

} // namespace

void write(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    static const bool opened = [] {
        openlog("murlowe", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    syslog(LOG_INFO, "%s", utf8.constData());
    std::fprintf(stderr, "%s\n", utf8.constData());

    std::lock_guard lock(sinkMutex());
    if (installedSink())
        installedSink()(line);
}

void setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

} // namespace SystemLog
