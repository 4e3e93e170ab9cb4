#include "Murlowe/app/AppServices.h"

#include "Murlowe/account/APIConfig.h"
#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/ClientSessionControl.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/RealAPIClient.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/account_screens/AccountView.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/AutoOpen.h"
#include "Murlowe/app/DictationCommand.h"
#include "Murlowe/app/DictationCorrection.h"
#include "Murlowe/app/DockPolicy.h"
#include "Murlowe/app/MainContainerView.h"
#include "Murlowe/app/MenuBarContentView.h"
#include "Murlowe/app/RootView.h"
#include "Murlowe/app/StoreLocalGlossary.h"
#include "Murlowe/app/TrayController.h"
#include "Murlowe/app/WindowFit.h"
#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/PhoneticEncoder.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/correction/PostProcessorFactory.h"
#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/dictation/AudioInputDevices.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/ErrorReporter.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation/OverlayWindow.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelLocations.h"
#include "Murlowe/engines/SpeechEngines.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/glossary/GlossaryEditorView.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/glossary/HistoryEditLearner.h"
#include "Murlowe/onboarding/OnboardingFlow.h"
#include "Murlowe/onboarding/PermissionsMonitor.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/NetworkPathSource.h"
#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/PortalParentWindow.h"
#include "Murlowe/platform/Relauncher.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SessionEvents.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/SystemSettingsOpener.h"
#include "Murlowe/platform/UrlOpener.h"
#include "Murlowe/screens/HelpView.h"
#include "Murlowe/screens/HistoryView.h"
#include "Murlowe/screens/HomeView.h"
#include "Murlowe/screens/PolledPermissions.h"
#include "Murlowe/settings/SettingsContentView.h"
#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/ToastOverlay.h"
#include "Murlowe/update/ProcessRelauncher.h"
#include "Murlowe/update/UpdateController.h"
#include "Murlowe/update/UpdateNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kMainWindowId = QStringLiteral("main");
const QString kPreviewWindowId = QStringLiteral("menubar-preview");
const QString kLastLaunchedBuildKey = QStringLiteral("app.lastLaunchedBuild");

// The main window and the preview window: a titled top-level window sized by its content (a
// WindowFit keeps it on the screen).
QWidget* titledWindow(const QString& title)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(title);
    window->setObjectName(QStringLiteral("AppWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

bool isUrlArgument(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !argument.startsWith(QLatin1Char('-'));
}

} // namespace

struct AppServices::Registrations {
    explicit Registrations(AppServices& services)
        : settings(services.m_settings), glossaryStore(*services.m_glossaryStore),
          history(*services.m_history), postProcState(*services.m_postProcState),
          downloader(*services.m_downloader), hotkeys(*services.m_hotkeys), indicator(*services.m_indicator),
          errorReporter(*services.m_errorReporter), session(*services.m_session),
          glossary(*services.m_glossary), toasts(services.m_toasts)
    {
    }

    SharedInstance<AppSettings> settings;
    SharedInstance<GlossaryStore> glossaryStore;
    SharedInstance<DictationStore> history;
    SharedInstance<PostProcModelState> postProcState;
    SharedInstance<ModelDownloader> downloader;
    SharedInstance<HotkeyManager> hotkeys;
    SharedInstance<OverlayController> indicator;
    SharedInstance<ErrorReporter> errorReporter;
    SharedInstance<AuthSession> session;
    SharedInstance<GlossaryManager> glossary;
    SharedInstance<ToastCenter> toasts;
};

AppServices::AppServices(AppConfiguration configuration, QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_arguments(m_configuration.arguments),
      m_defaults(UserDefaults::standard()), m_localization(LocalizationCenter::shared()),
      m_settings(AppSettings::Services{Autostart::system(), m_defaults, m_localization}),
      m_toasts(Scheduler::main())
{
    buildServices();
    m_registrations = std::make_unique<Registrations>(*this);
    connectSubsystems();
    buildShell();
}

AppServices::~AppServices()
{
    // The tray and the windows watch the services: they go first (the registry owns no window).
    m_tray.reset();
    for (QWidget* window : m_windows->openWindows())
        delete window;
    // While every member stands: ending a sound runs queued calls, the windows' among them.
    m_sounds->stop();
    // Quitting ends the downloads, so the work waiting on one ends too: the members that go next,
    // in the reverse of their making, each wait for their own work before what it uses goes.
    m_downloader->stop();
}

std::function<WhisperBridgeProtocol&()> AppServices::activeBridge() const
{
    if (m_configuration.bridge)
        return m_configuration.bridge;
    return [engines = m_engines.get()]() -> WhisperBridgeProtocol& { return engines->bridge(); };
}

void AppServices::buildServices()
{
    m_serviceChoice = ServiceChoice::from(APIConfig::baseURL());
    SystemLog::write(m_serviceChoice.logLine());

    const QString dataDirectory = ConfigStore::directory();
    m_glossaryStore = std::make_unique<GlossaryStore>(dataDirectory + QStringLiteral("/glossary.json"));
    m_history = std::make_unique<DictationStore>(dataDirectory + QStringLiteral("/history.json"));
    m_postProcState = std::make_unique<PostProcModelState>();
    m_downloader = std::make_unique<ModelDownloader>(ModelLocations::current(), m_configuration.models);
    LLMHost::Options cleanUp = LLMHost::defaultOptions(dataDirectory);
    if (m_configuration.cleanUpModel)
        cleanUp.model = *m_configuration.cleanUpModel;
    m_llmHost = std::make_unique<LLMHost>(std::move(cleanUp), *m_downloader, *m_postProcState);
    m_microphone = std::make_unique<MicrophoneAccess>(MicrophoneAccess::Services{
        .read =
            [] { return PermissionsMonitor::readChosenMicrophone(AppSettings::inputDeviceUIDPreference()); },
        .scheduler = Scheduler::main(),
    });
    m_engines = std::make_unique<SpeechEngines>(
        *m_downloader, ModelLocations::current(), [] { return std::make_unique<AudioCapture>(); },
        EngineCapture::reportingTo(*m_microphone));
    m_hotkeys = std::make_unique<HotkeyManager>(HotkeySource::createForSession(), Scheduler::main());
    m_indicator = std::make_unique<OverlayController>(OverlayController::Dependencies{
        .scheduler = Scheduler::main(),
        .makePanel = [](OverlayController& owner) { return std::make_unique<OverlayWindow>(owner); },
        .screens = &ScreenLayout::current,
        .sessionEvents = SessionEvents::createSystem(),
        .logPath = OverlayController::defaultLogPath(),
    });

    if (m_serviceChoice.kind == ServiceChoice::Kind::real) {
        RealAPIClient::Options options;
        options.activeEngineName = &SpeechEngines::activeEngineName;
        m_api = std::make_shared<RealAPIClient>(SecretStore::system(), m_defaults, std::move(options));
    } else {
        m_localGlossary = std::make_unique<StoreLocalGlossary>(*m_glossaryStore);
        m_api = std::make_shared<MockAPIClient>(*m_localGlossary, SecretStore::system(), Scheduler::main());
    }
    m_errorReporter = std::make_unique<ErrorReporter>(
        [api = m_api](const QString& kind, const QString& message, const QString& severity,
                      const QString& inputModel, const QMap<QString, QString>& context) {
            // A failed report is dropped: nothing is retried, logged or counted back.
            api->submitReport(kind, message, severity, inputModel, context).onFailed([] {});
        },
        [] { return rawValue(Whisper::language()); });

    m_session = std::make_unique<AuthSession>(AuthSession::Services{
        .api = m_api,
        .clientControl = dynamic_cast<ClientSessionControl*>(m_api.get()),
        .scheduler = Scheduler::main(),
        .toasts = m_toasts,
        .defaults = m_defaults,
        .secrets = SecretStore::system(),
        .oauth = OAuthClientSettings::builtIn(),
        .serverEvents = m_serviceChoice.kind == ServiceChoice::Kind::real,
        .confirmsEmail = m_serviceChoice.kind == ServiceChoice::Kind::real,
    });
    m_glossary = std::make_unique<GlossaryManager>(
        *m_glossaryStore,
        std::make_unique<GlossaryOutbox>(dataDirectory + QStringLiteral("/glossary_outbox.json")), m_api,
        makeSystemNetworkPathSource);

    m_correction = std::make_unique<DictationCorrection>(
        *m_glossaryStore,
        [host = m_llmHost.get(), cleanUp = m_configuration.cleanUp] {
            return cleanUp ? cleanUp(*host) : PostProcessorFactory::make(*host);
        },
        Scheduler::main());
    m_clipboard = Clipboard::createSystem();
    m_keys =
        m_configuration.keys ? m_configuration.keys() : KeyInjector::createForSession(SecretStore::system());
    m_sounds = std::make_unique<SoundPlayer>();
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
    });

    m_learner =
        std::make_unique<HistoryEditLearner>(*m_glossary, m_toasts, &PhoneticEncoder::isLikelyMisrecognition);
    m_urls = std::make_unique<DesktopUrlOpener>();
    m_permissions = std::make_unique<PolledPermissions>(
        PolledPermissions::Functions{
            // The microphone as dictation knows it: reading it here would open a stream on the GUI
            // thread at every tick of the banner.
            .read =
                [microphone = m_microphone.get(), keys = m_keys.get(), hotkeys = &m_hotkeys->source()] {
                    const PermissionReading paste = keys->reading();
                    const PermissionReading listening = hotkeys->reading();
                    return PermissionReadings{microphone->state(), paste.state, listening.state, paste.issue,
                                              listening.issue};
                },
            .needsInputMonitoring = true,
            .requestMicrophone =
                [microphone = m_microphone.get()](std::function<void()> answered) {
                    Permissions::requestMicrophone();
                    microphone->refresh();
                    answered();
                },
            .openMicrophoneSettings = [this] { m_systemSettings->openMicrophoneSettings(); },
            .requestAccessibility = [this] { requestPasteAccess(); },
            .requestInputMonitoring = [this] { requestShortcuts(); },
            .relaunch = [this] { m_relaunch->relaunch(); },
        },
        Scheduler::main());
    m_relaunch = std::make_unique<Relauncher>(Relauncher::forThisProcess([this] { m_channel.reset(); }));
    m_systemSettings = std::make_unique<SystemSettingsOpener>(SystemSettingsOpener::systemServices([this] {
        m_defaults.setValue(AppSections::kSelectedSectionKey, AppSections::rawValue(AppSection::help));
        m_windows->open(kMainWindowId);
    }));
    m_sessionEvents = SessionEvents::createSystem();
    m_relauncher = std::make_unique<ProcessRelauncher>();
    m_notifier = std::make_unique<UpdateNotifier>(
        UpdateNotifier::Services{m_defaults, m_windowOpener, QDBusConnection::sessionBus()});
    m_updates = std::make_unique<UpdateController>(UpdateController::Services{
        .settings = m_settings,
        .toasts = m_toasts,
        .scheduler = Scheduler::main(),
        .notifier = *m_notifier,
        .relauncher = *m_relauncher,
        .dictationBusy =
            [this] { return m_dictation->coordinator().state() != DictationCoordinator::State::idle; },
        // A modal sheet or an open popup may hold what the user is typing.
        .unsavedInputOpen =
            [] {
                return QApplication::activeModalWidget() != nullptr ||
                       QApplication::activePopupWidget() != nullptr;
            },
        .feedUrl = m_configuration.updates.feedUrl,
        .publicKey = m_configuration.updates.publicKey,
        .installLayout = m_configuration.updates.installLayout
                             ? m_configuration.updates.installLayout
                             : InstallLayout::ofProgram(QCoreApplication::applicationFilePath()),
        .currentBuild = m_configuration.updates.currentBuild,
        .architecture = QSysInfo::currentCpuArchitecture(),
        .homePath = QDir::homePath(),
    });
    m_channel = std::make_unique<InstanceChannel>();
}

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
                const bool signedIn = m_session->isSignedIn();
                if (signedIn == wasSignedIn)
                    return;
                wasSignedIn = signedIn;
                if (signedIn)
                    m_glossary->refreshFromServer();
                m_dictation->configureGlobalHotkey();
            });

    connect(m_channel.get(), &InstanceChannel::argumentsReceived, this, &AppServices::handleSecondLaunch);
    // The host is the connection's context: no request reaches it once it is gone.
    connect(&m_settings, &AppSettings::smartPostProcessingChanged, m_llmHost.get(), &LLMHost::followSetting);
    connect(&m_settings, &AppSettings::dockPreferenceChanged, this,
            [this] { refreshActivationPolicy(nullptr); });

    // The microphone a press will find is read ahead, off the main thread: now, and again whenever
    // another input is chosen or the inputs change.
    connect(&m_settings, &AppSettings::inputDeviceUIDChanged, m_microphone.get(), &MicrophoneAccess::refresh);
    auto* inputs = new QMediaDevices(m_microphone.get());
    connect(inputs, &QMediaDevices::audioInputsChanged, m_microphone.get(), &MicrophoneAccess::refresh);
    m_microphone->refresh();
    // The home banner shows what these readings learn as soon as they land.
    connect(m_microphone.get(), &MicrophoneAccess::stateChanged, m_permissions.get(),
            &PermissionSource::refresh);
}

void AppServices::buildShell()
{
    QApplication::setQuitOnLastWindowClosed(false);
    m_keyboardFocus = std::make_unique<KeyboardFocus>(*qApp);
    m_windows = std::make_unique<WindowRegistry>();
    m_windows->add(kMainWindowId, [this] { return makeMainWindow(); });
    m_windows->add(kPreviewWindowId, [this] { return makePreviewWindow(); });
    // After the new window is on screen, so it counts as visible.
    connect(m_windows.get(), &WindowRegistry::windowOpened, this,
            [this] { QTimer::singleShot(0, this, [this] { refreshActivationPolicy(nullptr); }); });
    connect(m_windows.get(), &WindowRegistry::windowClosing, this, [this](const QString&, QWidget* window) {
        // After the close has been handled, so the closing window no longer counts.
        QTimer::singleShot(0, this, [this, window] { refreshActivationPolicy(window); });
    });

    m_tray = std::make_unique<TrayController>(TrayController::Services{
        .updates = *m_updates,
        .makePopoverContent =
            [this](QWidget* parent) {
                return new MenuBarContentView({
                                                  .settings = m_settings,
                                                  .session = *m_session,
                                                  .localization = m_localization,
                                                  .openMainWindow =
                                                      [this] {
                                                          if (QWidget* popover = m_tray->popover())
                                                              popover->close();
                                                          m_windows->open(kMainWindowId);
                                                      },
                                                  .quit = [this] { quit(); },
                                              },
                                              parent);
            },
        .openMainWindow = [this] { m_windows->open(kMainWindowId); },
        .quit = [this] { quit(); },
        .text = [](const QString& key) { return L(key); },
    });
    connect(&m_localization, &LocalizationCenter::languageChanged, m_tray.get(),
            &TrayController::retranslate);
}

bool AppServices::claimInstance(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!m_channel->listen()) {
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

QWidget* AppServices::makeMainWindow()
{
    QWidget* window = titledWindow(QStringLiteral("Murlowe"));
    auto* root = new RootView(
        RootView::Services{
            .session = *m_session,
            .defaults = m_defaults,
            .makeOnboarding = [this](QWidget* parent) { return makeOnboarding(parent); },
            .makeMainContainer =
                [this](QWidget* parent) {
                    return new MainContainerView({
                                                     .sidebar = {.settings = m_settings,
                                                                 .session = *m_session,
                                                                 .localization = m_localization,
                                                                 .updates = *m_updates,
                                                                 .postProc = *m_postProcState},
                                                     .defaults = m_defaults,
                                                     .initialSection = m_arguments.initialSection(),
                                                     .makeScreen =
                                                         [this](AppSection section, QWidget* screenParent) {
                                                             return makeSection(int(section), screenParent);
                                                         },
                                                     .onShown =
                                                         [this] {
                                                             if (m_settings.smartPostProcessing())
                                                                 m_llmHost->followSetting();
                                                         },
                                                 },
                                                 parent);
                },
            .makeSignIn = [this](QWidget* parent) { return makeSignIn(parent); },
            .startUpTask = [this] { startUpTask(); },
        },
        window);
    window->layout()->addWidget(root);
    auto* overlay = new ToastOverlay(m_toasts, root);
    Q_UNUSED(overlay);
    new WindowFit(*window);
    return window;
}

QWidget* AppServices::makeSignIn(QWidget* parent)
{
    return new AuthView({.session = *m_session,
                         .api = *m_api,
                         .toasts = m_toasts,
                         .localization = m_localization,
                         .settings = m_settings,
                         .service = accountServiceState(),
                         .launchArguments = m_arguments.all()},
                        parent);
}

QWidget* AppServices::makeOnboarding(QWidget* parent)
{
    // The microphone as dictation knows it, as on the home banner: reading it here would open a
    // stream on the GUI thread at every tick of the permissions step.
    MicrophoneAccess* microphone = m_microphone.get();
    return new OnboardingFlow(
        {
            .settings = m_settings,
            .defaults = m_defaults,
            .session = *m_session,
            .localization = m_localization,
            .bootstrap = {.downloader = *m_downloader,
                          .detectChip = &ChipDetector::detect,
                          .bridge = activeBridge(),
                          .scheduler = Scheduler::main()},
            .permissions = {.monitor = {.microphone = [microphone] { return microphone->reading(); },
                                        .accessibility = [this] { return m_keys->reading(); },
                                        .inputMonitoring = [this] { return m_hotkeys->source().reading(); },
                                        .relaunch = [this] { m_relaunch->relaunch(); },
                                        .scheduler = Scheduler::main()},
                            .settings = *m_systemSettings,
                            .requestMicrophone =
                                [microphone] {
                                    const bool granted = Permissions::requestMicrophone();
                                    microphone->refresh();
                                    return granted;
                                },
                            .requestAccessibility = [this] { requestPasteAccess(); },
                            .requestInputMonitoring = [this] { requestShortcuts(); }},
            .hotkeys = m_hotkeys.get(),
            .signInView = [this](QWidget* signInParent) { return makeSignIn(signInParent); },
        },
        parent);
}

QWidget* AppServices::makePreviewWindow()
{
    QWidget* window = titledWindow(QStringLiteral("Menu Bar Preview"));
    window->layout()->addWidget(
        new MenuBarContentView({
                                   .settings = m_settings,
                                   .session = *m_session,
                                   .localization = m_localization,
                                   .openMainWindow = [this] { m_windows->open(kMainWindowId); },
                                   .quit = [this] { quit(); },
                               },
                               window));
    new WindowFit(*window);
    return window;
}

QWidget* AppServices::makeSection(int sectionIndex, QWidget* parent)
{
    const auto section = static_cast<AppSection>(sectionIndex);
    DictationStore& history = *m_history;
    switch (section) {
    case AppSection::home:
        return new HomeView(
            {.settings = m_settings,
             .session = *m_session,
             .localization = m_localization,
             .store = history,
             .defaults = m_defaults,
             .permissions = *m_permissions,
             .now = &QDateTime::currentDateTime,
             .missingSpeechModel = [bridge = activeBridge()] { return bridge().missingModel(); }},
            parent);
    case AppSection::history:
        return new HistoryView({.settings = m_settings,
                                .localization = m_localization,
                                .store = history,
                                .learner = *m_learner,
                                .clipboard = *m_clipboard,
                                .now = &QDateTime::currentDateTime},
                               parent);
    case AppSection::glossary:
        return new GlossaryView(*m_glossary, parent);
    case AppSection::help:
        return new HelpView({.localization = m_localization,
                             .session = *m_session,
                             .toasts = m_toasts,
                             .updates = *m_updates,
                             .urls = *m_urls,
                             .client = [api = m_api] { return api; },
                             .arguments = m_arguments.all(),
                             .version = QCoreApplication::applicationVersion()},
                            parent);
    case AppSection::account:
        return new AccountView({.session = *m_session,
                                .store = history,
                                .localization = m_localization,
                                .service = accountServiceState()},
                               parent);
    case AppSection::settings:
        break;
    }
    return new SettingsContentView({.settings = m_settings,
                                    .localization = m_localization,
                                    .downloader = *m_downloader,
                                    .updates = *m_updates,
                                    .postProc = *m_postProcState,
                                    .retryCleanUp = [host = m_llmHost.get()] { host->followSetting(); },
                                    .inputDevices = &AudioInputDevices::list,
                                    .trayShown = [this] { return m_dockPresence.trayShown(); },
                                    .hotkeys = m_hotkeys.get()},
                                   parent);
}

AccountServiceState AppServices::accountServiceState() const
{
    const bool service = m_serviceChoice.kind == ServiceChoice::Kind::real;
    const OAuthClientSettings oauth = OAuthClientSettings::builtIn();
    return {.googleSignInAvailable = oauth.isConfigured(AuthProvider::Google, service),
            .yandexSignInAvailable = oauth.isConfigured(AuthProvider::Yandex, service),
            .accountIsLocalOnly = !service};
}

void AppServices::startUpTask()
{
    m_glossary->start();
    guarded(this, m_session->refresh()).then([this] {
        const auto value = m_arguments.demoToast();
        if (!value)
            return;
        if (*value == QLatin1String("error"))
            m_toasts.showError(L(QStringLiteral("error.network")), 30);
        else if (*value == QLatin1String("info"))
            m_toasts.showInfo(L(QStringLiteral("error.rate_limit")), 30);
        else if (*value == QLatin1String("success"))
            m_toasts.showSuccess(L(QStringLiteral("email_confirmation.confirmed_toast")), 30);
    });
}

void AppServices::launch()
{
    // The sign-in links reach only a program the desktop knows; a system-wide install needs nothing.
    QStringList schemes{QStringLiteral("murlowe")};
    if (const QString google = OAuthClientSettings::builtIn().googleReversedClientID;
        accountServiceState().googleSignInAvailable && !google.isEmpty())
        schemes.append(google);
    const DesktopIntegration::Outcome desktop =
        DesktopIntegration(
            DesktopIntegration::sessionSettings(schemes, QStringLiteral(":/images/murlowe.png")))
            .update();
    if (!desktop.error.isEmpty())
        SystemLog::write(QStringLiteral("Murlowe: the desktop entry could not be written — ") +
                         desktop.error);

    // The Dock setting as stored decides the first policy; the windows decide it from then on.
    m_dockRegular = ConfigStore::load().showInDock;

    // Without "--section=" every launch opens on home; with it the section stored last wins, and
    // the flag's section is only the default while none is stored.
    if (!m_arguments.asksForSection())
        m_defaults.setValue(AppSections::kSelectedSectionKey, AppSections::rawValue(AppSection::home));

    m_notifier->configure();
    m_updates->start();
    if (m_arguments.has(QStringLiteral("--update-window-preview")))
        QTimer::singleShot(500, m_updates.get(), &UpdateControlling::presentInstallWindowPreview);
    if (m_arguments.has(QStringLiteral("--check-updates-now")))
        QTimer::singleShot(1500, m_updates.get(), &UpdateControlling::checkForUpdatesManually);

    const ModelLocations models = ModelLocations::current();
    models.migrateLegacyFolders();
    if (WhisperCppBridge::isInstalled())
        (void)m_engines->warmUpActive();

    m_dictation->configureGlobalHotkey();
    if (m_arguments.has(QStringLiteral("--demo")))
        QTimer::singleShot(800, m_indicator.get(), &OverlayController::runDemo);

    // The tray stands for the menu-bar item; without one, the main window is the way in.
    m_windowOpener.setOpenFunction([this](const QString& id) { m_windows->open(id); });
    m_dockPresence.setTrayShown(m_tray->install());
    if (!m_dockPresence.trayShown()) {
        SystemLog::write(
            QStringLiteral("Murlowe: no system tray on this desktop; the main window stands in for it"));
        m_windows->open(kMainWindowId);
    }
    QTimer::singleShot(200, this, &AppServices::autoOpenIfNeeded);
    QTimer::singleShot(0, this, [] { SystemLog::write(QStringLiteral("Murlowe: started")); });
}

void AppServices::autoOpenIfNeeded()
{
    if (std::exchange(m_autoOpened, true))
        return;
    const std::optional<QString> current = QString::number(m_configuration.updates.currentBuild);
    const std::optional<QString> previous = m_defaults.stringValue(kLastLaunchedBuildKey);
    m_defaults.setValue(kLastLaunchedBuildKey, *current);
    const bool configExists = ConfigStore::exists();
    const bool upgraded = AutoOpen::isUpgrade(current, previous, configExists);
    if (const auto id = AutoOpen::windowToOpen(m_arguments, configExists, upgraded))
        m_windowOpener.open(*id);
}

void AppServices::handleSecondLaunch(const QStringList& arguments)
{
    // A desktop's key binding ran `murlowe --dictation=…`: the hotkeys' work, no window.
    if (DictationCommand::isAsked(arguments)) {
        const std::optional<HotkeyManager::Action> action = DictationCommand::actionIn(arguments);
        if (!action)
            return;
        const QString name = DictationCommand::nameOf(*action);
        if (!m_hotkeys->isArmed()) {
            SystemLog::write(QStringLiteral("Murlowe: --dictation=%1 ignored: dictation is off or onboarding "
                                            "is not finished")
                                 .arg(name));
            return;
        }
        SystemLog::write(QStringLiteral("Murlowe: --dictation=%1").arg(name));
        m_hotkeys->perform(*action);
        return;
    }
    for (const QString& argument : arguments) {
        if (isUrlArgument(argument)) {
            if (!WebOAuthSession::deliverCallback(QUrl(argument)))
                SystemLog::write(
                    QStringLiteral("Murlowe: a sign-in link arrived while no sign-in waits for it"));
            return;
        }
    }
    // A plain second launch is a reopen: the app comes forward with its main window.
    m_dockRegular = true;
    m_windowOpener.open(kMainWindowId);
    SystemLog::write(QStringLiteral("Murlowe: reopened"));
}

void AppServices::requestPasteAccess()
{
    switch (m_keys->reading().issue) {
    case PermissionIssue::consentNeeded:
    case PermissionIssue::consentRefused:
        // The desktop's own consent dialog; the banner shows the answer at once.
        m_keys->requestAccess([permissions = QPointer<PermissionSource>(m_permissions.get())](bool) {
            if (permissions)
                permissions->refresh();
        });
        break;
    default:
        m_systemSettings->openAccessibilitySettings();
        break;
    }
}

void AppServices::requestShortcuts()
{
    if (m_hotkeys->source().mechanism() == HotkeySource::Mechanism::rawKeys)
        m_systemSettings->openInputMonitoringSettings();
    else
        m_hotkeys->configureDesktopShortcuts(portalParentWindow(QApplication::activeWindow()));
}

void AppServices::refreshActivationPolicy(const void* closing)
{
    QList<DockPolicy::WindowFacts> facts;
    const QList<QWidget*> windows = m_windows->openWindows();
    for (QWidget* window : windows)
        facts.append({window, window->isVisible() && !window->isMinimized(), !window->windowTitle().isEmpty(),
                      window->objectName() == QLatin1String("AppWindow")});
    const DockPolicy::Policy policy = DockPolicy::decide(AppSettings::showInDockPreference(), facts, closing);
    // Every time, so a window opened since the last change takes the present state.
    m_dockPresence.apply(policy, windows);
    const bool regular = policy == DockPolicy::Policy::regular;
    if (regular == m_dockRegular)
        return;
    m_dockRegular = regular;
    SystemLog::write(QStringLiteral("Murlowe: taskbar presence ") +
                     (regular ? QStringLiteral("regular") : QStringLiteral("accessory")));
}

void AppServices::quit()
{
    QCoreApplication::quit();
}
