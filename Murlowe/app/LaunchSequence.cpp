/*
 * Runs the launch as a fixed series of steps on services built before it: desktop registration,
 * stored choices, updates, engines and dictation come first, and the shell is shown last. Later
 * work is left to timers, which fire once the event loop runs. The opening step compares the
 * running build with the stored one, lets AutoOpen pick a window, and then asks for paste consent.
 * A failed desktop registration is logged and the launch goes on.
 */
#include "Murlowe/app/LaunchSequence.h"

#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/AppShell.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/UpdateControlling.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/UserDefaultsKeys.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/SpeechEngines.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/shell/AppSection.h"
#include "Murlowe/shell/AutoOpen.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/update/UpdateNotifier.h"

#include <QTimer>

namespace {

const QString kLastLaunchedBuildKey = QStringLiteral("app.lastLaunchedBuild");

} // namespace

LaunchSequence::LaunchSequence(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

void LaunchSequence::run()
{
    registerWithDesktop();
    chooseTaskbarPresence();
    chooseFirstSection();
    startUpdates();
    warmUpEngines();
    armDictation();
    // Last of the direct steps, because without a tray it opens the main window at once; the
    // taskbar policy and the first section must be settled by then.
    showShell();
    QTimer::singleShot(200, this, &LaunchSequence::openOnFirstRunOrUpgrade);
    // Due at once, so it runs ahead of the 200 ms opening although it is set up after it.
    QTimer::singleShot(0, this, [] { SystemLog::write(QStringLiteral("Murlowe: started")); });
}

void LaunchSequence::registerWithDesktop()
{
    // The sign-in links reach only a program the desktop knows; a system-wide install needs nothing.
    QStringList schemes{QStringLiteral("murlowe")};
    if (const QString google = OAuthClientSettings::builtIn().googleReversedClientID;
        m_services.accountService.googleSignInAvailable && !google.isEmpty())
        schemes.append(google);
    const DesktopIntegration::Outcome desktop =
        DesktopIntegration(
            DesktopIntegration::sessionSettings(schemes, QStringLiteral(":/images/murlowe.png")))
            .update();
    if (desktop.failure)
        SystemLog::error(QStringLiteral("Murlowe: the desktop entry could not be written — ") +
                         desktop.failure->text());
}

void LaunchSequence::chooseTaskbarPresence()
{
    // The Dock setting as stored decides the first policy; the windows decide it from then on.
    m_services.shell.activation().setRegular(AppSettings::showInDockPreference());
}

void LaunchSequence::chooseFirstSection()
{
    // Without "--section=" every launch opens on home; with it the section stored last wins, and
    // the flag's section is only the default while none is stored.
    if (!m_services.arguments.asksForSection())
        m_services.defaults.setValue(AppSections::kSelectedSectionKey,
                                     AppSections::rawValue(AppSection::home));
}

void LaunchSequence::startUpdates()
{
    m_services.notifier.configure();
    m_services.updates.start();
    UpdateControlling* updates = &m_services.updates;
    // The updater is the timers' context, so a pending call is dropped if it is destroyed first.
    // With both flags the preview comes at 500 ms and the check at 1500 ms.
    if (m_services.arguments.has(QStringLiteral("--update-window-preview")))
        QTimer::singleShot(500, updates, &UpdateControlling::presentInstallWindowPreview);
    if (m_services.arguments.has(QStringLiteral("--check-updates-now")))
        QTimer::singleShot(1500, updates, &UpdateControlling::checkForUpdatesManually);
}

void LaunchSequence::warmUpEngines()
{
    const ModelLocations models = ModelLocations::current();
    // Comes before the warm-up, so the engines start after the old folders were dealt with; it
    // runs even when the bridge is not installed.
    models.migrateLegacyFolders();
    if (WhisperCppBridge::isInstalled())
        (void)m_services.engines.warmUpActive();
}

void LaunchSequence::armDictation()
{
    m_services.dictation.configureGlobalHotkey();
    if (m_services.arguments.has(QStringLiteral("--demo")))
        QTimer::singleShot(800, &m_services.indicator, &OverlayController::runDemo);
}

void LaunchSequence::showShell()
{
    // The presentation matters just when the tray cannot be installed; otherwise install() opens
    // nothing.
    m_services.shell.install(AutoOpen::presentationFor(m_services.arguments));
}

void LaunchSequence::openOnFirstRunOrUpgrade()
{
    // Sets the flag and reads its old value in one step: a second call returns here, opening no
    // window and asking for no consent.
    if (std::exchange(m_autoOpened, true))
        return;
    const std::optional<QString> current = QString::number(m_services.currentBuild);
    // Must be read before the next line overwrites it. With 41 stored and 42 running, isUpgrade()
    // gets "42" and "41"; in the other order it would get "42" twice.
    const std::optional<QString> previous = m_services.defaults.stringValue(kLastLaunchedBuildKey);
    m_services.defaults.setValue(kLastLaunchedBuildKey, *current);
    const bool configExists = ConfigStore::exists();
    const AutoOpen::Facts facts{
        .configExists = configExists,
        .upgraded = AutoOpen::isUpgrade(current, previous, configExists),
        .onboardingFinished =
            m_services.defaults.boolValue(QString::fromLatin1(UserDefaultsKeys::onboardingFinished)),
    };
    const std::optional<AutoOpen::Window> window = AutoOpen::windowToOpen(m_services.arguments, facts);
    if (window)
        m_services.shell.open(*window);
    QString opened = window ? window->id : QStringLiteral("none");
    if (window && window->presentation == AutoOpen::Presentation::inBackground)
        opened += QStringLiteral(" (minimized)");
    SystemLog::write(QStringLiteral("Murlowe: window at launch: ") + opened);
    // Reached whether or not a window was opened.
    askPasteConsent();
}

void LaunchSequence::askPasteConsent()
{
    // After the window at launch: the desktop's dialog comes in front of it rather than behind.
    if (m_services.arguments.afterSilentUpdate())
        m_services.dictation.askPasteConsentWhenTurnedTo();
    else
        m_services.dictation.askPasteConsentAtStart();
}
