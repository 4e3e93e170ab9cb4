/*
 * Fills a buffer from getrandom in a loop, since one call may be interrupted or return fewer bytes
 * than asked.
 */
#include "Murlowe/platform/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace SecureRandom {

std::optional<QByteArray> bytes(int count)
{
    if (count < 0)
        return std::nullopt;
    QByteArray buffer(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        // If 256 of 300 bytes came, the next call asks for 44.
        const ssize_t got = getrandom(buffer.data() + filled, static_cast<size_t>(count - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
    }
    return buffer;
}

} // namespace SecureRandom
