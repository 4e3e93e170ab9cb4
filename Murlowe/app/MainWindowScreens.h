#pragma once

#include "Murlowe/account_screens/AccountServiceState.h"
#include "Murlowe/shell/AppSection.h"

#include <QStringList>
#include <functional>
#include <memory>

class APIClientProtocol;
class AppSettings;
class AuthSession;
class Clipboard;
class DictationStore;
class DockPresence;
class GlossaryManager;
class HistoryEditLearner;
class HotkeyManager;
class LaunchArguments;
class LLMHost;
class MicrophoneAccess;
class ModelDownloader;
class PermissionRequests;
class PermissionsMonitor;
class PostProcModelState;
class QWidget;
class Relauncher;
class SystemSettingsOpener;
class ToastCenter;
class UpdateControlling;
class UrlOpener;
class UserDefaults;
class WhisperBridgeProtocol;

// Makes what the main window shows: the first run, the sign-in, and the main container with its
// sections. Each is made anew whenever it is shown.
class MainWindowScreens {
public:
    struct Services {
        AppSettings& settings;
        UserDefaults& defaults;
        ToastCenter& toasts;
        AuthSession& session;
        APIClientProtocol& api;
        std::shared_ptr<APIClientProtocol> client;
        AccountServiceState accountService;
        const LaunchArguments& arguments;
        DictationStore& history;
        GlossaryManager& glossary;
        HistoryEditLearner& learner;
        Clipboard& clipboard;
        HotkeyManager& hotkeys;
        MicrophoneAccess& microphone;
        ModelDownloader& downloader;
        PostProcModelState& postProc;
        LLMHost& llmHost;
        UpdateControlling& updates;
        UrlOpener& urls;
        PermissionsMonitor& permissions;
        PermissionRequests& permissionRequests;
        SystemSettingsOpener& systemSettings;
        Relauncher& relauncher;
        std::function<WhisperBridgeProtocol&()> bridge;
    };

    // `dockPresence` tells the settings whether a tray item shows.
    MainWindowScreens(Services services, const DockPresence& dockPresence);

    QWidget* onboarding(QWidget* parent);
    QWidget* signIn(QWidget* parent);
    QWidget* mainContainer(QWidget* parent);
    QWidget* section(AppSection section, QWidget* parent);

private:
    // The paste's consent answered: the banner reads it again at once.
    void requestPasteAccess();

    Services m_services;
    const DockPresence& m_dockPresence;
};
