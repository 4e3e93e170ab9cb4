#pragma once

#include <QtGlobal>

// The end of another process, waited for on the kernel's own notice (a pidfd) rather than by polling.
namespace ProcessExit {

// Returns true once process `pid` has ended, at once when there is no such process; false when it
// still runs after `timeoutMs`, or when the kernel cannot watch it (then nothing was waited for).
bool waitFor(qint64 pid, int timeoutMs);

} // namespace ProcessExit
