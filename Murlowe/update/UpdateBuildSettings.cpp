/*
 * Exposes the update settings compiled in as macros through typed functions, with no state of its
 * own.
 */
#include "Murlowe/update/UpdateBuildSettings.h"

namespace UpdateBuildSettings {

QUrl feedUrl()
{
    return QUrl(QStringLiteral(MURLOWE_UPDATE_FEED_URL));
}

QString publicKey()
{
    return QStringLiteral(MURLOWE_UPDATE_PUBLIC_KEY);
}

qint64 buildNumber()
{
    return MURLOWE_BUILD_NUMBER;
}

} // namespace UpdateBuildSettings
