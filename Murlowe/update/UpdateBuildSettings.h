#pragma once

#include <QString>
#include <QUrl>

// What the build compiles in for updates (CMake: MURLOWE_UPDATE_FEED_URL,
// MURLOWE_UPDATE_PUBLIC_KEY, MURLOWE_BUILD_NUMBER).
namespace UpdateBuildSettings {

// Empty when this build has no updater.
QUrl feedUrl();
// The Ed25519 key the feed's archives are signed with, base64 or hex.
QString publicKey();
// The integer build the feed compares against; releases with a higher one are updates.
qint64 buildNumber();

} // namespace UpdateBuildSettings
