/*
 * Builds the widgets the main window shows, filling the struct each one takes from a single shared
 * set of services. The calls nest rather than follow a fixed order: the first run is given a
 * factory for the sign-in form, and the main container calls back for a section when it wants one.
 * Those callbacks hold this object or pointers to the services, so both must outlive the widgets
 * made here. Qt ownership goes to the parent the caller passes in.
 */
#include "Murlowe/app/MainWindowScreens.h"

#include "Murlowe/account_screens/AccountView.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/app/DockPresence.h"
#include "Murlowe/app/PermissionRequests.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/base/Scheduler.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/dictation/AudioInputDevices.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/glossary_views/GlossaryEditorView.h"
#include "Murlowe/onboarding/OnboardingFlow.h"
#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/Relauncher.h"
#include "Murlowe/screens/HelpView.h"
#include "Murlowe/screens/HistoryView.h"
#include "Murlowe/screens/HomeView.h"
#include "Murlowe/settings/SettingsContentView.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/shell_views/MainContainerView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

// The struct holds references for the most part, so the move hands over only its by-value members:
// the account service state, the shared client and the bridge function. The services behind the
// references stay owned elsewhere.
MainWindowScreens::MainWindowScreens(Services services, const DockPresence& dockPresence)
    : m_services(std::move(services)), m_dockPresence(dockPresence)
{
}

void MainWindowScreens::requestPasteAccess()
{
    // The answer may come long after the click, so the callback captures a QPointer, which turns
    // null when the monitor is destroyed, instead of a bare reference. If the request ends in the
    // system settings rather than in a consent dialog, the callback does not run and nothing here
    // refreshes the monitor.
    m_services.permissionRequests.requestPasteAccess(
        [permissions = QPointer<PermissionsMonitor>(&m_services.permissions)] {
            if (permissions)
                permissions->refresh();
        });
}

QWidget* MainWindowScreens::onboarding(QWidget* parent)
{
    // Pointers are taken out first so that the lambdas below capture the service itself. Only the
    // paste request and the sign-in factory need `this`.
    MicrophoneAccess* microphone = &m_services.microphone;
    HotkeyManager* hotkeys = &m_services.hotkeys;
    Relauncher* relauncher = &m_services.relauncher;
    PermissionRequests* requests = &m_services.permissionRequests;
    // The flow gets the sign-in as a factory, so that form is built when the flow calls for it and
    // under the parent the flow names.
    return new OnboardingFlow(
        {
            .settings = m_services.settings,
            .defaults = m_services.defaults,
            .session = m_services.session,
            .bootstrap = {.downloader = m_services.downloader,
                          .detectChip = &ChipDetector::detect,
                          .bridge = m_services.bridge,
                          .scheduler = Scheduler::main()},
            .permissions = {.monitor = m_services.permissions,
                            .relaunch = [relauncher] { relauncher->relaunch(); },
                            .settings = m_services.systemSettings,
                            .requestMicrophone =
                                [microphone] {
                                    const bool granted = Permissions::requestMicrophone();
                                    // The refresh comes after the request has returned and runs
                                    // for a refusal too, so the microphone state is read again
                                    // whichever way the user answered.
                                    microphone->refresh();
                                    return granted;
                                },
                            .requestAccessibility = [this] { requestPasteAccess(); },
                            .requestInputMonitoring = [requests] { requests->requestShortcuts(); }},
            .hotkeys = hotkeys,
            .signInView = [this](QWidget* signInParent) { return signIn(signInParent); },
        },
        parent);
}

QWidget* MainWindowScreens::signIn(QWidget* parent)
{
    // Both flags are looked up anew for each form. With --reset-form on the command line, a form
    // built later in the same run is told to start there as well, not just the first one.
    return new AuthView(
        {.session = m_services.session,
         .api = m_services.api,
         .toasts = m_services.toasts,
         .settings = m_services.settings,
         .service = m_services.accountService,
         .launchRequest = {.resetForm = m_services.arguments.has(QStringLiteral("--reset-form")),
                           .resetSent = m_services.arguments.has(QStringLiteral("--reset-sent"))}},
        parent);
}

QWidget* MainWindowScreens::mainContainer(QWidget* parent)
{
    // The initial section also comes from the launch arguments at each build, so a container made
    // again after a new sign-in gets the section the launch asked for, not the one last visited.
    return new MainContainerView(
        {
            .sidebar = {.settings = m_services.settings,
                        .session = m_services.session,
                        .updates = m_services.updates,
                        .postProc = m_services.postProc},
            .defaults = m_services.defaults,
            .initialSection = m_services.arguments.initialSection(),
            .makeScreen = [this](AppSection shown,
                                 QWidget* screenParent) { return section(shown, screenParent); },
            .onShown =
                [this] {
                    // The setting is read when the callback runs, so a change made since the
                    // container was built counts. With smart post-processing off, the model host
                    // is left alone.
                    if (m_services.settings.smartPostProcessing())
                        m_services.llmHost.followSetting();
                },
        },
        parent);
}

QWidget* MainWindowScreens::section(AppSection section, QWidget* parent)
{
    // There is no default case, so a compiler that checks enum switches can point out a section
    // added without a page. Settings breaks out to the return at the end, which keeps a widget
    // coming back on every path.
    switch (section) {
    case AppSection::home:
        // The bridge function is copied into the callback and called at each question, so the page
        // asks the bridge that is current then. The hotkey source, by contrast, is fetched once,
        // while the page is built.
        return new HomeView(
            {.settings = m_services.settings,
             .session = m_services.session,
             .store = m_services.history,
             .defaults = m_services.defaults,
             .permissions = m_services.permissions,
             .hotkeys = m_services.hotkeys.source(),
             .now = &QDateTime::currentDateTime,
             .missingSpeechModel = [bridge = m_services.bridge] { return bridge().missingModel(); }},
            parent);
    case AppSection::history:
        // The clock is passed as a function rather than a value, so a page left open past midnight
        // can still learn the right day.
        return new HistoryView({.settings = m_services.settings,
                                .store = m_services.history,
                                .learner = m_services.learner,
                                .clipboard = m_services.clipboard,
                                .now = &QDateTime::currentDateTime},
                               parent);
    case AppSection::glossary:
        return new GlossaryView(m_services.glossary, parent);
    case AppSection::help:
        // The callback keeps its own shared_ptr, so the client lives at least as long as the help
        // page holds the callback.
        return new HelpView({.session = m_services.session,
                             .toasts = m_services.toasts,
                             .updates = m_services.updates,
                             .urls = m_services.urls,
                             .client = [api = m_services.client] { return api; },
                             .showsDiagnostics = m_services.arguments.has(QStringLiteral("--debug")),
                             .version = QCoreApplication::applicationVersion()},
                            parent);
    case AppSection::account:
        return new AccountView({.session = m_services.session,
                                .store = m_services.history,
                                .service = m_services.accountService},
                               parent);
    case AppSection::settings:
        break;
    }
    // The retry calls followSetting() without looking at the setting first, unlike the container's
    // onShown. The tray state is a callback as well, so the page can ask again after a tray item
    // has come or gone.
    return new SettingsContentView(
        {.settings = m_services.settings,
         .downloader = m_services.downloader,
         .updates = m_services.updates,
         .postProc = m_services.postProc,
         .retryCleanUp = [host = &m_services.llmHost] { host->followSetting(); },
         .inputDevices = &AudioInputDevices::list,
         .trayShown = [presence = &m_dockPresence] { return presence->trayShown(); },
         .hotkeys = &m_services.hotkeys},
        parent);
}
