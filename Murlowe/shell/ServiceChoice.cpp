/*
 * Picks the real service only for a valid address with a host; "localhost" alone parses as a path,
 * so it leaves the demo default.
 */
#include "Murlowe/shell/ServiceChoice.h"

ServiceChoice ServiceChoice::from(const QUrl& resolvedBase)
{
    if (!resolvedBase.isValid() || resolvedBase.host().isEmpty())
        return {};
    return {Kind::real, resolvedBase};
}

QString ServiceChoice::logLine() const
{
    if (kind == Kind::demo)
        return QStringLiteral("Murlowe: no account service configured; the account lives on this computer");
    return QStringLiteral("Murlowe: account service at ") + baseURL.toDisplayString();
}
