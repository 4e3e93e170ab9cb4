/*
 * Gives the same localized microphone message whatever value m_case holds.
 */
#include "Murlowe/dictation/WhisperCoreMLBridgeError.h"

#include "Murlowe/base/Localization.h"

QString WhisperCoreMLBridgeError::localizedDescription() const
{
    return L(QStringLiteral("perm.microphone.denied"));
}
