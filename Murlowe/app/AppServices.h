#pragma once

#include "Murlowe/account_screens/AccountServiceState.h"
#include "Murlowe/app/AppConfiguration.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/WindowOpener.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/shell/ServiceChoice.h"

#include <QObject>
#include <QStringList>
#include <memory>

class APIClientProtocol;
class AppDictation;
class AppShell;
class AuthSession;
class Clipboard;
class DictationCorrection;
class DictationStore;
class ErrorReporter;
class GlossaryManager;
class GlossaryStore;
class HistoryEditLearner;
class HotkeyManager;
class InstanceChannel;
class KeyInjector;
class KeyboardFocus;
class LaunchSequence;
class LLMHost;
class MicrophoneAccess;
class ModelDownloader;
class OverlayController;
class OwnKeyEvents;
class PermissionRequests;
class PermissionsMonitor;
class PostProcModelState;
class Relauncher;
class SpeechEngines;
class SystemSettingsOpener;
class SessionEvents;
class SoundPlayer;
class StoreLocalGlossary;
class TrayController;
class UrlOpener;
class UpdateControlling;
class UnreadableFilesNotice;
class UpdateNotifier;
class UserDefaults;
class WebOAuthSession;
class WindowRegistry;

// The composition root: builds every service of the program once, on the GUI thread, in the order
// they depend on each other, connects the signals between subsystems, then builds the shell (tray,
// windows) and the launch sequence on top of them. It owns what it makes and is destroyed before
// the application object.
class AppServices : public QObject {
    Q_OBJECT
public:
    explicit AppServices(AppConfiguration configuration, QObject* parent = nullptr);
    ~AppServices() override;

    // The launch sequence, the tray (or the main window in its place) and the automatic opening.
    void launch();

    AppSettings& settings() { return m_settings; }
    GlossaryStore& glossaryStore() { return *m_glossaryStore; }
    GlossaryManager& glossary() { return *m_glossary; }
    DictationStore& history() { return *m_history; }
    PostProcModelState& postProcState() { return *m_postProcState; }
    HotkeyManager& hotkeys() { return *m_hotkeys; }
    OverlayController& indicator() { return *m_indicator; }
    UserDefaults& defaults() { return m_defaults; }
    ToastCenter& toasts() { return m_toasts; }
    AuthSession& session() { return *m_session; }
    MicrophoneAccess& microphone() { return *m_microphone; }
    PermissionsMonitor& permissions() { return *m_permissions; }
    AppDictation& dictation() { return *m_dictation; }
    LLMHost& llmHost() { return *m_llmHost; }
    UpdateControlling& updates() { return *m_updates; }
    WindowRegistry& windows();
    WindowOpener& windowOpener() { return m_windowOpener; }
    TrayController& tray();
    KeyboardFocus& keyboardFocus();
    const ServiceChoice& serviceChoice() const { return m_serviceChoice; }

private:
    // The services in the order they depend on each other; each step builds one part of them.
    void buildServices();
    // The account service this run talks to (the real one or the on-machine one), from the arguments.
    void chooseAccountService();
    // The glossary and history stores and the clean-up model's state.
    void buildStores(const QString& dataDirectory);
    // The model downloader, the clean-up host, the microphone access and the speech engines.
    void buildEngines(const QString& dataDirectory);
    // The record of the program's own keys, the hotkeys and the recording indicator.
    void buildHotkeysAndIndicator();
    // The account client, the error reporter, the browser sign-ins, the session and the glossary;
    // what the stores and the settings could not read is noted for the user.
    void buildAccount(const QString& dataDirectory);
    // The correction, clipboard, paste and sounds, the dictation itself and the history's learner.
    void buildDictation(const QString& dataDirectory);
    // The instance channel, the relauncher, the settings opener and the permission poller.
    void buildPermissions();
    // The session's wake events, the update notifier and the update controller.
    void buildUpdates();
    std::function<WhisperBridgeProtocol&()> activeBridge() const;
    void connectSubsystems();
    void buildShell();

    // In the order they are made, so they go in the reverse: each after everything that uses it.
    AppConfiguration m_configuration;
    LaunchArguments m_arguments;
    UserDefaults& m_defaults;
    LocalizationCenter m_localization;
    // Before anything that shows a text is made, and until all of it is gone.
    SharedInstance<LocalizationCenter> m_localizationRegistration{m_localization};
    AppSettings m_settings;
    ToastCenter m_toasts;
    WindowOpener m_windowOpener;
    ServiceChoice m_serviceChoice;
    AccountServiceState m_accountService;
    std::unique_ptr<GlossaryStore> m_glossaryStore;
    std::unique_ptr<DictationStore> m_history;
    std::unique_ptr<PostProcModelState> m_postProcState;
    std::unique_ptr<ModelDownloader> m_downloader;
    // Reports to the model state and fetches through the downloader until its load has ended.
    std::unique_ptr<LLMHost> m_llmHost;
    // Before the engines, which ask it from their threads.
    std::unique_ptr<MicrophoneAccess> m_microphone;
    std::unique_ptr<SpeechEngines> m_engines;
    // Before the hotkeys and the paste, which both hold it.
    std::unique_ptr<OwnKeyEvents> m_ownKeys;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<OverlayController> m_indicator;
    std::unique_ptr<StoreLocalGlossary> m_localGlossary;
    std::shared_ptr<APIClientProtocol> m_api;
    std::unique_ptr<ErrorReporter> m_errorReporter;
    std::unique_ptr<UrlOpener> m_urls;
    // What the stores could not read at their load, said once the shell stands.
    std::unique_ptr<UnreadableFilesNotice> m_unreadableFiles;
    // The browser sign-ins the session starts and a second launch completes.
    std::unique_ptr<WebOAuthSession> m_webSignIns;
    std::unique_ptr<AuthSession> m_session;
    std::unique_ptr<GlossaryManager> m_glossary;
    std::unique_ptr<DictationCorrection> m_correction;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<KeyInjector> m_keys;
    std::unique_ptr<SoundPlayer> m_sounds;
    std::unique_ptr<AppDictation> m_dictation;
    std::unique_ptr<HistoryEditLearner> m_learner;
    std::shared_ptr<InstanceChannel> m_channel;
    // Restarts the program: after a microphone grant, and into an installed update.
    std::unique_ptr<Relauncher> m_relauncher;
    std::unique_ptr<SystemSettingsOpener> m_systemSettings;
    std::unique_ptr<PermissionRequests> m_permissionRequests;
    std::unique_ptr<PermissionsMonitor> m_permissions;
    std::unique_ptr<SessionEvents> m_sessionEvents;
    std::unique_ptr<UpdateNotifier> m_notifier;
    std::unique_ptr<UpdateControlling> m_updates;
    std::unique_ptr<AppShell> m_shell;
    std::unique_ptr<LaunchSequence> m_launch;
};
