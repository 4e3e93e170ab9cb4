/*
 * Answers a manual update check by passing one localized message to the callback.
 */
#include "Murlowe/app/UnavailableUpdateController.h"

#include "Murlowe/base/Localization.h"

void UnavailableUpdateController::checkForUpdatesManually()
{
    m_showInfo(L(QStringLiteral("update.unavailable")));
}
