#pragma once

#include <QString>

// The user defaults that more than one part of the program reads or writes.
namespace UserDefaultsKeys {

// Set once the first run is finished; the shell leaves the first run and the hotkeys arm on it.
inline const QString onboardingFinished = QStringLiteral("hasFinishedOnboarding");
// The main window's section ("home", "history", …); a write from anywhere shows that section.
inline const QString selectedSection = QStringLiteral("ui.selectedSection");

} // namespace UserDefaultsKeys
