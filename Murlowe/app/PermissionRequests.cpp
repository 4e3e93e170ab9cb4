/*
 * Answers a wish for paste or shortcut access with the desktop's own dialog where the present
 * state calls for one, and otherwise opens the matching system settings. The choice is made afresh
 * at each call, from what the key injector and the hotkey source report at that moment.
 */
#include "Murlowe/app/PermissionRequests.h"

#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/PortalParentWindow.h"
#include "Murlowe/platform/SystemSettingsOpener.h"

#include <QApplication>

PermissionRequests::PermissionRequests(KeyInjector& keys, HotkeyManager& hotkeys,
                                       SystemSettingsOpener& systemSettings)
    : m_keys(keys), m_hotkeys(hotkeys), m_systemSettings(systemSettings)
{
}

void PermissionRequests::requestPasteAccess(std::function<void()> answered)
{
    switch (m_keys.reading().issue) {
    case PermissionIssue::consentNeeded:
    case PermissionIssue::consentEachStart:
    case PermissionIssue::consentRefused:
        // The desktop's own consent dialog; the banner shows the answer at once.
        m_keys.requestAccess([answered = std::move(answered)](bool) { answered(); });
        break;
    // No consent dialog opens for the other issues, so `answered` is dropped without being called.
    default:
        m_systemSettings.openAccessibilitySettings();
        break;
    }
}

void PermissionRequests::requestShortcuts()
{
    if (m_hotkeys.source().mechanism() == HotkeySource::Mechanism::rawKeys) {
        m_systemSettings.openInputMonitoringSettings();
        return;
    }
    // activeWindow() is null while no window of the app has the focus, hence the check before
    // asking for its handle.
    const QWidget* active = QApplication::activeWindow();
    m_hotkeys.configureDesktopShortcuts(portalParentWindow(active ? active->windowHandle() : nullptr));
}
