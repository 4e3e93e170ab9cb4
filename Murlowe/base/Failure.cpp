/*
 * Turns a caught error into text; the pointer form rethrows its exception to learn the type.
 */
#include "Murlowe/base/Failure.h"

QString failureText(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const Failure*>(&failure))
        return known->localizedDescription();
    return QString::fromUtf8(failure.what());
}

QString failureText(const std::exception_ptr& failure)
{
    try {
        // The pointer must not be null, as rethrowing null is undefined.
        std::rethrow_exception(failure);
    } catch (const std::exception& thrown) {
        return failureText(thrown);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
