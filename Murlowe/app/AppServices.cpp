/*
 * Builds the program's services, connects them and starts the program. Construction has three
 * stages: the services, where later ones use what earlier ones made; then the signals between
 * them; then the shell and the launch sequence, which refer to what was built before. launch() is
 * a separate call for when construction is complete. Services refer to one another by plain
 * reference or raw pointer, so the order of building, and its reverse on the way out, is what
 * keeps those references valid. Parts set in AppConfiguration take the place of the ones built
 * here.
 */
#include "Murlowe/app/AppServices.h"

#include "Murlowe/account/APIConfig.h"
#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/ClientSessionControl.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/NoServiceError.h"
#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/AppShell.h"
#include "Murlowe/app/LaunchSequence.h"
#include "Murlowe/app/PermissionRequests.h"
#include "Murlowe/app/UnreadableFilesNotice.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/PhoneticEncoder.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/correction/PostProcessorFactory.h"
#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/ErrorReporter.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/dictation_views/OverlayWindow.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/SpeechEngines.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/glossary/HistoryEditLearner.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/NetworkPathSource.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/Relauncher.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SessionEvents.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/SystemSettingsOpener.h"
#include "Murlowe/platform/UrlOpener.h"
#include "Murlowe/shell/DictationCorrection.h"
#include "Murlowe/shell/StoreLocalGlossary.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "Murlowe/update/NotificationServerProxy.h"
#include "Murlowe/update/UpdateController.h"
#include "Murlowe/update/UpdateNotifier.h"
#include "Murlowe/update_views/UpdateWindowController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMediaDevices>
#include <QPointer>
#include <QSysInfo>

namespace {

// Anything but a real service means a local account. The same answer goes into the question about
// each provider, so for the other kind isConfigured() is called with false and accountIsLocalOnly
// is true.
AccountServiceState accountServiceOf(const ServiceChoice& choice)
{
    const bool service = choice.kind == ServiceChoice::Kind::real;
    const OAuthClientSettings oauth = OAuthClientSettings::builtIn();
    return {.googleSignInAvailable = oauth.isConfigured(AuthProvider::Google, service),
            .yandexSignInAvailable = oauth.isConfigured(AuthProvider::Yandex, service),
            .accountIsLocalOnly = !service};
}

} // namespace

// m_arguments is read from m_configuration, since the parameter has been moved from by then.
// Members are initialised in the order the class declares them, so m_configuration has to be
// declared before m_arguments, and m_defaults before m_settings.
AppServices::AppServices(AppConfiguration configuration, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_arguments(m_configuration.arguments),
      m_defaults(UserDefaults::standard()),
      m_settings(AppSettings::Services{Autostart::system(), m_defaults, m_localization}),
      m_toasts(Scheduler::main())
{
    buildServices();
    connectSubsystems();
    buildShell();
}

AppServices::~AppServices()
{
    // The tray and the windows watch the services: they go first.
    m_launch.reset();
    m_shell.reset();
    // While every member stands: ending a sound runs queued calls, the windows' among them.
    m_sounds->stop();
    // Quitting ends the downloads, so the work waiting on one ends too: the members that go next,
    // in the reverse of their making, each wait for their own work before what it uses goes.
    m_downloader->stop();
}

// This and the two accessors below reach into the shell, so they may be called only once
// buildShell() has made it and until the destructor resets it.
WindowRegistry& AppServices::windows()
{
    return m_shell->windows();
}

TrayController& AppServices::tray()
{
    return m_shell->tray();
}

KeyboardFocus& AppServices::keyboardFocus()
{
    return m_shell->keyboardFocus();
}

std::function<WhisperBridgeProtocol&()> AppServices::activeBridge() const
{
    if (m_configuration.bridge)
        return m_configuration.bridge;
    // Asks the engines at each call, not once, so a caller that keeps the function follows a later
    // change of engine. m_engines must already be built, because its pointer is captured here.
    return [engines = m_engines.get()]() -> WhisperBridgeProtocol& { return engines->bridge(); };
}

// The order is fixed by what each step dereferences: the account needs the glossary store,
// dictation needs the session, the hotkeys and the clean-up host, permissions need the paste keys
// and the dictation's coordinator, and updates need the relauncher made with the permissions.
void AppServices::buildServices()
{
    chooseAccountService();
    const QString dataDirectory = ConfigStore::directory();
    buildStores(dataDirectory);
    buildEngines(dataDirectory);
    buildHotkeysAndIndicator();
    buildAccount(dataDirectory);
    buildDictation(dataDirectory);
    buildPermissions();
    buildUpdates();
}

void AppServices::chooseAccountService()
{
    // First, so that the base URL asked for on the next line can take the argument into account.
    APIConfig::useArgumentValue(m_arguments.apiBase());
    m_serviceChoice = ServiceChoice::from(APIConfig::baseURL());
    SystemLog::write(m_serviceChoice.logLine());
    m_accountService = accountServiceOf(m_serviceChoice);
}

void AppServices::buildStores(const QString& dataDirectory)
{
    m_glossaryStore = std::make_unique<GlossaryStore>(dataDirectory + QStringLiteral("/glossary.json"));
    m_history = std::make_unique<DictationStore>(dataDirectory + QStringLiteral("/history.json"));
    m_postProcState = std::make_unique<PostProcModelState>();
}

void AppServices::buildEngines(const QString& dataDirectory)
{
    // One downloader serves both the clean-up host and the speech engines, so stopping it in the
    // destructor ends the downloads of both.
    m_downloader = std::make_unique<ModelDownloader>(ModelLocations::current(), m_configuration.models);
    LLMHost::Options cleanUp = LLMHost::defaultOptions(dataDirectory);
    // Replaces only the model; the other options keep the defaults for this data directory.
    if (m_configuration.cleanUpModel)
        cleanUp.model = *m_configuration.cleanUpModel;
    m_llmHost = std::make_unique<LLMHost>(std::move(cleanUp), *m_downloader, *m_postProcState);
    // The reader looks up the chosen device at each reading, so a newly chosen input needs only a
    // refresh(), which connectSubsystems() sets up.
    m_microphone = std::make_unique<MicrophoneAccess>(MicrophoneAccess::Services{
        .read =
            [] { return MicrophoneAccess::readChosenMicrophone(AppSettings::inputDeviceUIDPreference()); },
        .scheduler = Scheduler::main(),
    });
    // Made after m_microphone, which it is given to report to. Captures come from a factory, so
    // each one the engines ask for is a new AudioCapture.
    m_engines = std::make_unique<SpeechEngines>(
        *m_downloader, ModelLocations::current(), [] { return std::make_unique<AudioCapture>(); },
        EngineCapture::reportingTo(*m_microphone));
}

void AppServices::buildHotkeysAndIndicator()
{
    // Shared by the hotkey source here and the paste keys in buildDictation(): through it the
    // hotkeys learn which chords are the program's own. Both are given a reference, so it is made
    // before them.
    m_ownKeys = std::make_unique<OwnKeyEvents>();
    m_hotkeys =
        std::make_unique<HotkeyManager>(HotkeySource::createForSession(*m_ownKeys), Scheduler::main());
    // The overlay window needs its controller, which does not exist yet here, so the controller is
    // given a way to make the window itself.
    m_indicator = std::make_unique<OverlayController>(OverlayController::Dependencies{
        .scheduler = Scheduler::main(),
        .makePanel = [](OverlayController& owner) { return std::make_unique<OverlayWindow>(owner); },
        .screens = &ScreenLayout::current,
        .sessionEvents = SessionEvents::createSystem(),
        .logPath = OverlayController::defaultLogPath(),
    });
}

void AppServices::buildAccount(const QString& dataDirectory)
{
    if (m_serviceChoice.kind == ServiceChoice::Kind::real) {
        RealAPIClient::Options options;
        options.activeEngineName = &SpeechEngines::activeEngineName;
        // The session, the glossary manager, the error reporter and the screens are given this
        // same shared pointer, so the client lives as long as one of them holds it.
        m_api = std::make_shared<RealAPIClient>(SecretStore::system(), m_defaults, std::move(options));
    } else {
        // Exists only beside the mock client, which is handed it by reference, so it has to be
        // made first.
        m_localGlossary = std::make_unique<StoreLocalGlossary>(*m_glossaryStore);
        m_api = std::make_shared<MockAPIClient>(*m_localGlossary, SecretStore::system(), Scheduler::main());
    }
    m_errorReporter = std::make_unique<ErrorReporter>(
        [api = m_api](const QString& kind, const QString& message, const QString& severity,
                      const QString& inputModel, const QMap<QString, QString>& context) {
            // A failed report is dropped and never retried; the reporter has logged the failure it
            // carried, and a service that refused it is worth a line too. The account on this
            // computer has nowhere to send it: nothing more to say then.
            api->submitReport(kind, message, severity, inputModel, context)
                .onFailed([message](const std::exception& failure) {
                    if (dynamic_cast<const FailureOf<NoServiceError>*>(&failure) == nullptr)
                        SystemLog::warning(QStringLiteral("Murlowe: error report \"%1\" not sent: %2")
                                               .arg(message, failureText(failure)));
                });
        },
        [] { return rawValue(Whisper::language()); });

    m_urls = std::make_unique<DesktopUrlOpener>();
    m_unreadableFiles = std::make_unique<UnreadableFilesNotice>(
        std::make_unique<NotificationServerProxy>(QDBusConnection::sessionBus()), m_toasts, *m_urls);
    using Data = UnreadableFilesNotice::Data;
    // The notes are only gathered here; launch() tells them once the shell stands.
    m_unreadableFiles->note(Data::settings, m_settings.configKeptAside());
    m_unreadableFiles->note(Data::history, m_history->keptAside());
    m_unreadableFiles->note(Data::glossary, m_glossaryStore->keptAside());
    m_webSignIns = std::make_unique<WebOAuthSession>(*m_urls);
    // clientControl is a second view of the same client: the cast gives null when that client does
    // not implement ClientSessionControl. The pointer owns nothing and relies on m_api to keep the
    // object alive.
    m_session = std::make_unique<AuthSession>(AuthSession::Services{
        .api = m_api,
        .clientControl = dynamic_cast<ClientSessionControl*>(m_api.get()),
        .scheduler = Scheduler::main(),
        .toasts = m_toasts,
        .defaults = m_defaults,
        .secrets = SecretStore::system(),
        .oauth = OAuthClientSettings::builtIn(),
        .webSignIns = *m_webSignIns,
        .kind = m_serviceChoice.kind,
    });
    // Held in a local first because the manager takes it over below: the file it kept aside must
    // be noted before the move empties this pointer.
    auto outbox = std::make_unique<GlossaryOutbox>(dataDirectory + QStringLiteral("/glossary_outbox.json"));
    m_unreadableFiles->note(Data::glossaryChanges, outbox->keptAside());
    m_glossary = std::make_unique<GlossaryManager>(*m_glossaryStore, std::move(outbox), m_api,
                                                   makeSystemNetworkPathSource);
}

void AppServices::buildDictation(const QString& dataDirectory)
{
    // The clean-up is chosen when the correction asks for it, not here. The configured function is
    // copied into the callback while the host is reached by pointer, so the callback must not run
    // once m_llmHost is gone.
    m_correction = std::make_unique<DictationCorrection>(
        *m_glossaryStore,
        [host = m_llmHost.get(), cleanUp = m_configuration.cleanUp] {
            return cleanUp ? cleanUp(*host) : PostProcessorFactory::make(*host);
        },
        Scheduler::main());
    m_clipboard = m_configuration.clipboard ? m_configuration.clipboard() : Clipboard::createSystem();
    // Only the chosen branch runs: with configured keys, neither the secret store nor the
    // key-repeat file is asked for here. Either way the injector is given m_ownKeys, the object
    // the hotkey source already uses.
    m_keys = m_configuration.keys
                 ? m_configuration.keys(*m_ownKeys)
                 : KeyInjector::createForSession(SecretStore::system(), *m_ownKeys,
                                                 KeyRepeatHold::createForSession(
                                                     dataDirectory + QStringLiteral("/key_repeat_held_off")));
    m_sounds = std::make_unique<SoundPlayer>();
    // Captured as a pointer so that isSignedIn asks the session at the moment of a press, not at
    // start-up.
    AuthSession* session = m_session.get();
    m_dictation = std::make_unique<AppDictation>(AppDictation::Services{
        .settings = m_settings,
        .defaults = m_defaults,
        .hotkeys = *m_hotkeys,
        .indicator = *m_indicator,
        .toasts = m_toasts,
        .history = *m_history,
        .correction = *m_correction,
        .clipboard = *m_clipboard,
        .keys = *m_keys,
        .sounds = *m_sounds,
        .bridge = activeBridge(),
        .isSignedIn = [session] { return session->isSignedIn(); },
        .microphonePermission = [microphone = m_microphone.get()] { return microphone->state(); },
        .cleanUpTimeoutSeconds = m_configuration.cleanUpTimeoutSeconds,
        .errorReporter = m_errorReporter.get(),
    });

    m_learner =
        std::make_unique<HistoryEditLearner>(*m_glossary, m_toasts, &PhoneticEncoder::isLikelyMisrecognition);
}

void AppServices::buildPermissions()
{
    m_channel = m_configuration.instance ? m_configuration.instance : std::make_shared<InstanceChannel>();
    Relauncher::Services restart = Relauncher::forThisProcess(m_arguments.lasting());
    // A restart waits for a dictation under way to end, its paste included.
    DictationCoordinator* coordinator = &m_dictation->coordinator();
    restart.busy = [coordinator] { return !coordinator->isSettled(); };
    m_relauncher = std::make_unique<Relauncher>(std::move(restart));
    // busy only answers when asked, so this signal is what tells the relauncher that the wait is
    // over.
    connect(coordinator, &DictationCoordinator::settled, this,
            [relauncher = m_relauncher.get()] { relauncher->busyEnded(); });
    // This callback leads the user to the help section. The section is stored before the window is
    // opened, so the choice is already in the defaults when the main window comes up.
    m_systemSettings = std::make_unique<SystemSettingsOpener>(SystemSettingsOpener::systemServices([this] {
        m_defaults.setValue(AppSections::kSelectedSectionKey, AppSections::rawValue(AppSection::help));
        m_windowOpener.open(ShellWindows::kMainWindowId);
    }));
    m_permissionRequests = std::make_unique<PermissionRequests>(*m_keys, *m_hotkeys, *m_systemSettings);
    PermissionRequests* requests = m_permissionRequests.get();
    m_permissions = std::make_unique<PermissionsMonitor>(PermissionsMonitor::Services{
        // The microphone as dictation knows it: reading it here would open a stream on the GUI
        // thread at every tick of the permissions step and the banner.
        .read =
            [microphone = m_microphone.get(), keys = m_keys.get(), hotkeys = &m_hotkeys->source()] {
                // One copy serves both the check and the result, so a refresh() started in between
                // does not alter what this call returns.
                const PermissionReading mic = microphone->reading();
                // What ends a missing microphone (an input plugged in, a server back with one) may
                // announce nothing here, and only a denial is read again on its own: while a screen
                // shows one missing, each look reads it again in the background, and the answer is
                // shown when it lands.
                if (mic.state == PermissionState::undetermined && mic.issue != PermissionIssue::none)
                    microphone->refresh();
                return PermissionReadings::of(mic, keys->reading(), hotkeys->reading());
            },
        .scheduler = Scheduler::main(),
        .relaunch = [relauncher = m_relauncher.get()] { relauncher->relaunch(); },
        .needsInputMonitoring = true,
        .requestMicrophone =
            [microphone = m_microphone.get()](std::function<void()> answered) {
                // answered() does not wait for the new reading, which is taken in the background
                // and reaches the monitor later through stateChanged, connected in
                // connectSubsystems().
                Permissions::requestMicrophone();
                microphone->refresh();
                answered();
            },
        .openMicrophoneSettings = [settings = m_systemSettings.get()] { settings->openMicrophoneSettings(); },
        // The poller reads the desktop's answer at once: it is the one made here.
        .requestAccessibility =
            [this, requests] {
                // The monitor is looked up when the request is made, as m_permissions is still
                // unset while these services are put together. The weak pointer covers an answer
                // that arrives after the monitor is gone.
                requests->requestPasteAccess(
                    [permissions = QPointer<PermissionsMonitor>(m_permissions.get())] {
                        if (permissions)
                            permissions->refresh();
                    });
            },
        .requestInputMonitoring = [requests] { requests->requestShortcuts(); },
    });
}

void AppServices::buildUpdates()
{
    m_sessionEvents = SessionEvents::createSystem();
    // The notifier gets the window opener before there is a shell; the shell is given the same
    // object later, so the two meet through it.
    m_notifier = std::make_unique<UpdateNotifier>(
        UpdateNotifier::Services{m_defaults, m_windowOpener, QDBusConnection::sessionBus()});
    // dictationBusy asks the coordinator the same question as the relauncher's busy, so updates
    // and restarts agree on when a dictation is over. The install layout comes from the
    // configuration when one is set, and otherwise from the path of the running program.
    m_updates = std::make_unique<UpdateController>(UpdateController::Services{
        .settings = m_settings,
        .toasts = m_toasts,
        .scheduler = Scheduler::main(),
        .notifier = *m_notifier,
        .relauncher = *m_relauncher,
        .makeWindow = [](UpdateFlowModel& model) { return std::make_unique<UpdateWindowController>(model); },
        .dictationBusy = [this] { return !m_dictation->coordinator().isSettled(); },
        .unsavedInputOpen = &UnsavedInput::isOpen,
        .feedUrl = m_configuration.updates.feedUrl,
        .publicKey = m_configuration.updates.publicKey,
        .installLayout = m_configuration.updates.installLayout
                             ? m_configuration.updates.installLayout
                             : InstallLayout::ofProgram(QCoreApplication::applicationFilePath()),
        .currentBuild = m_configuration.updates.currentBuild,
        .architecture = QSysInfo::currentCpuArchitecture(),
        .homePath = QDir::homePath(),
    });
}

// Runs when all the services are built and before the shell is. Qt ends a connection with either
// of its objects, so those that have a service as receiver or context need no undoing in the
// destructor.
void AppServices::connectSubsystems()
{
    // A wake from sleep asks the session to refresh; the session also asks for a silent update check.
    connect(m_sessionEvents.get(), &SessionEvents::woke, m_session.get(), &AuthSession::systemDidWake);
    connect(m_session.get(), &AuthSession::silentUpdateCheckRequested, m_updates.get(),
            &UpdateControlling::checkSilently);
    connect(&m_settings, &AppSettings::autoInstallRequested, m_updates.get(),
            &UpdateControlling::setAutoInstall);

    // A connection of the event stream proves the service reachable: changes queued while it was
    // not go out, and what changed on the service meanwhile comes in.
    connect(m_session.get(), &AuthSession::eventStreamConnected, m_glossary.get(),
            [this] { m_glossary->refreshFromServer(); });

    // A sign-in brings the account's glossary; queued changes go out with the next flush. A changed
    // profile is no change of sign-in state.
    connect(m_session.get(), &AuthSession::userChanged, this,
            [this, wasSignedIn = m_session->isSignedIn()]() mutable {
                // wasSignedIn belongs to this connection and begins with the state at start-up.
                // From signed out, a sign-in compares true with false and goes on; a profile
                // change afterwards compares true with true and returns.
                const bool signedIn = m_session->isSignedIn();
                if (signedIn == wasSignedIn)
                    return;
                wasSignedIn = signedIn;
                if (signedIn)
                    m_glossary->refreshFromServer();
                // Reached on a sign-out as well. Arming does not depend on the sign-in, which each
                // press asks about itself; the call logs the new state and sets the hotkeys from
                // the present settings.
                m_dictation->configureGlobalHotkey();
            });

    // The host is the connection's context: no request reaches it once it is gone.
    connect(&m_settings, &AppSettings::smartPostProcessingChanged, m_llmHost.get(), &LLMHost::followSetting);

    // The microphone a press will find is read ahead, off the main thread: now, and again whenever
    // another input is chosen or the inputs change.
    connect(&m_settings, &AppSettings::inputDeviceUIDChanged, m_microphone.get(), &MicrophoneAccess::refresh);
    // audioInputsChanged needs a living QMediaDevices; as a child of m_microphone it goes when the
    // reader does.
    auto* inputs = new QMediaDevices(m_microphone.get());
    connect(inputs, &QMediaDevices::audioInputsChanged, m_microphone.get(), &MicrophoneAccess::refresh);
    // Without this first reading, a press could come before anything is known of the microphone.
    m_microphone->refresh();
    // The home banner shows what these readings learn as soon as they land.
    connect(m_microphone.get(), &MicrophoneAccess::stateChanged, m_permissions.get(),
            &PermissionsMonitor::refresh);
}

void AppServices::buildShell()
{
    // Closing the last window must not end the program: the hotkeys and the tray go on without
    // one.
    QApplication::setQuitOnLastWindowClosed(false);
    // The screens get references to the services, so the shell has to go before them, as the
    // destructor sees to. The client is passed twice, once as a reference and once with a share in
    // its ownership.
    m_shell = std::make_unique<AppShell>(AppShell::Services{
        .screens =
            {
                .settings = m_settings,
                .defaults = m_defaults,
                .toasts = m_toasts,
                .session = *m_session,
                .api = *m_api,
                .client = m_api,
                .accountService = m_accountService,
                .arguments = m_arguments,
                .history = *m_history,
                .glossary = *m_glossary,
                .learner = *m_learner,
                .clipboard = *m_clipboard,
                .hotkeys = *m_hotkeys,
                .microphone = *m_microphone,
                .downloader = *m_downloader,
                .postProc = *m_postProcState,
                .llmHost = *m_llmHost,
                .updates = *m_updates,
                .urls = *m_urls,
                .permissions = *m_permissions,
                .permissionRequests = *m_permissionRequests,
                .systemSettings = *m_systemSettings,
                .relauncher = *m_relauncher,
                .bridge = activeBridge(),
            },
        .glossary = *m_glossary,
        .windowOpener = m_windowOpener,
        .channel = *m_channel,
        .webSignIns = *m_webSignIns,
    });
    // Made last, since it refers to the shell as well; its steps wait until launch() calls run().
    m_launch = std::make_unique<LaunchSequence>(LaunchSequence::Services{
        .arguments = m_arguments,
        .defaults = m_defaults,
        .accountService = m_accountService,
        .notifier = *m_notifier,
        .updates = *m_updates,
        .engines = *m_engines,
        .dictation = *m_dictation,
        .indicator = *m_indicator,
        .shell = *m_shell,
        .currentBuild = m_configuration.updates.currentBuild,
    });
}

void AppServices::launch()
{
    m_launch->run();
    // Once the shell stands, so the window's notice is there to take the text where the desktop
    // shows no notification.
    m_unreadableFiles->tell();
}
