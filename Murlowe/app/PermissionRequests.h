#pragma once

#include <functional>

class HotkeyManager;
class KeyInjector;
class SystemSettingsOpener;

// The fix buttons of the paste and the hotkey, on the home banner and in the first run: the
// desktop's own dialogs where it has them (Wayland), else its keyboard settings.
class PermissionRequests {
public:
    PermissionRequests(KeyInjector& keys, HotkeyManager& hotkeys, SystemSettingsOpener& systemSettings);

    // `answered` runs once the desktop's consent dialog has been answered.
    void requestPasteAccess(std::function<void()> answered);
    void requestShortcuts();

private:
    KeyInjector& m_keys;
    HotkeyManager& m_hotkeys;
    SystemSettingsOpener& m_systemSettings;
};
