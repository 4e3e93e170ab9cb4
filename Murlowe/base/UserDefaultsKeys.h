#pragma once

// The user defaults that more than one part of the program reads or writes.
namespace UserDefaultsKeys {

// Set once the first run is finished; the shell leaves the first run and the hotkeys arm on it.
inline constexpr char onboardingFinished[] = "hasFinishedOnboarding";
// The main window's section ("home", "history", …); a write from anywhere shows that section.
inline constexpr char selectedSection[] = "ui.selectedSection";

} // namespace UserDefaultsKeys
