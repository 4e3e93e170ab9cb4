/*
 * Gives the localized text for a request that needs a service.
 */
#include "Murlowe/account/NoServiceError.h"

#include "Murlowe/base/Localization.h"

QString NoServiceError::localizedDescription() const
{
    return L(QStringLiteral("error.no_service"));
}
