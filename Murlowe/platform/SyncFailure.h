#pragma once

#include <QString>

// How a synchronous call that can fail says so, everywhere: it returns false (or an empty optional)
// and, when the caller passes `error`, says why there; it never throws. Asynchronous calls fail
// their future with a Failure instead.
inline bool failWith(QString* error, const QString& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}
