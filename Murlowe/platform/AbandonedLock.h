#pragma once

#include <QString>

// Lock files (QLockFile's) that a killed process left behind. A live holder keeps an flock on its
// lock file; a file nobody has flocked is held by no one, whatever it says inside, also when the
// kill came before its owner was written into it and QLockFile could only wait for it to age.
namespace AbandonedLock {

// Removes the lock file at `path` when no live process holds it.
void clear(const QString& path);

} // namespace AbandonedLock
