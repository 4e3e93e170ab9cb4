/*
 * Turns the load failure into text, looked up on each call.
 */
#include "Murlowe/engines/SherpaGigaAMError.h"

#include "Murlowe/base/Localization.h"

QString SherpaGigaAMError::localizedDescription() const
{
    return L(QStringLiteral("engine.giga.loadFailed"));
}
