/*
 * Picks the localized text for a failure by its case, handing the status code to the
 * inferenceFailed text alone; loadFailed is served after the switch, so every path returns a text.
 */
#include "Murlowe/engines/WhisperCppBridgeError.h"

#include "Murlowe/base/Localization.h"

QString WhisperCppBridgeError::localizedDescription() const
{
    switch (m_case) {
    case Case::inferenceFailed:
        return L(QStringLiteral("engine.whispercpp.inferenceFailed"), m_code);
    case Case::modelMissing:
        return L(QStringLiteral("engine.whispercpp.modelMissing"));
    case Case::loadFailed:
        break;
    }
    return L(QStringLiteral("engine.whispercpp.loadFailed"));
}
