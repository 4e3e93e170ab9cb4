#include "Murlowe/platform/ProcessExit.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ProcessExit {

bool waitFor(qint64 pid, int timeoutMs)
{
    const auto descriptor = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
    if (descriptor < 0)
        return errno == ESRCH;
    // The descriptor becomes readable when the process ends, even before anyone reaps it.
    pollfd watched{.fd = descriptor, .events = POLLIN, .revents = 0};
    int ready = 0;
    do {
        ready = poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    close(descriptor);
    return ready > 0;
}

} // namespace ProcessExit
