/*
 * Puts the tray item and the windows on top of the services it is handed, with one registry
 * opening windows by id. The constructor builds the parts, registers the two windows and connects
 * settings, language and later launches to them. install() then tells the taskbar presence whether
 * the tray came up and opens the main window if it did not. After a silent update, one function
 * supplies the version text to the tray, the windows and a toast.
 */
#include "Murlowe/app/AppShell.h"

#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/WindowOpener.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/shell_views/TrayController.h"
#include "Murlowe/ui/KeyboardFocus.h"

#include <QApplication>
#include <QWindow>

namespace {

void quit()
{
    QCoreApplication::quit();
}

constexpr double kUpdateNoticeSeconds = 8;

// An empty function means no silent update came before this start; the constructor tests for that
// instead of keeping a separate flag.
std::function<QString()> silentUpdateNote(const LaunchArguments& arguments)
{
    if (!arguments.afterSilentUpdate())
        return {};
    // The text is built at each call, so it follows the language in use by then, not the one at
    // start.
    return
        [] { return L(QStringLiteral("update.installed.silently"), QCoreApplication::applicationVersion()); };
}

} // namespace

// Members are initialized in the order the header declares them, and the initializers reach back:
// the activation policy needs the registry, the screens need the policy's presence, the shell
// windows need the screens. Moving a declaration could hand out a part that does not exist yet.
AppShell::AppShell(Services services, QObject* parent)
    : QObject(parent), m_updateNote(silentUpdateNote(services.screens.arguments)),
      m_keyboardFocus(std::make_unique<KeyboardFocus>(*qApp)), m_windows(std::make_unique<WindowRegistry>()),
      m_activation(std::make_unique<ActivationPolicy>(*m_windows)),
      m_demoNotices(services.screens.arguments, services.screens.toasts),
      m_screens(services.screens, m_activation->presence()), m_shellWindows({
                                                                 .settings = services.screens.settings,
                                                                 .defaults = services.screens.defaults,
                                                                 .toasts = services.screens.toasts,
                                                                 .session = services.screens.session,
                                                                 .glossary = services.glossary,
                                                                 .screens = m_screens,
                                                                 .demoNotices = m_demoNotices,
                                                                 .windows = *m_windows,
                                                                 .quit = &quit,
                                                                 .updateNote = m_updateNote,
                                                             }),
      m_tray(std::make_unique<TrayController>(TrayController::Services{
          .updates = services.screens.updates,
          .makePopoverContent = [this](QWidget* popover) { return m_shellWindows.popoverContent(popover); },
          .openMainWindow = [this] { m_windows->open(ShellWindows::kMainWindowId); },
          .quit = &quit,
          .text = [](const QString& key) { return L(key); },
          .updateNote = m_updateNote,
      })),
      m_secondLaunch(services.screens.hotkeys, services.webSignIns, services.windowOpener, *m_activation)
{
    m_windows->add(ShellWindows::kMainWindowId, [this] { return m_shellWindows.mainWindow(); });
    m_windows->add(ShellWindows::kPreviewWindowId, [this] { return m_shellWindows.previewWindow(); });
    services.windowOpener.setOpenFunction([this](const QString& id) { m_windows->open(id); });
    connect(&services.screens.settings, &AppSettings::dockPreferenceChanged, m_activation.get(),
            [activation = m_activation.get()] { activation->refresh(); });
    followLanguage(m_tray.get(), &TrayController::retranslate);
    connect(&services.channel, &InstanceChannel::argumentsReceived, this,
            [this](const QStringList& arguments) { m_secondLaunch.handle(arguments); });
    if (m_updateNote)
        tellOfTheUpdateWhenTurnedTo(services.screens.toasts);
}

void AppShell::tellOfTheUpdateWhenTurnedTo(ToastCenter& toasts)
{
    // Kept in a member so the handler can end its own connection; the notice comes once per start.
    m_focusWatch =
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this, toasts = &toasts](QWindow* focused) {
            const QWidget* main = m_windows->window(ShellWindows::kMainWindowId);
            // Focus is null when the program loses it, and the main window may not be built or may
            // have no native handle yet. In each case the watch goes on.
            if (!focused || !main || main->windowHandle() != focused)
                return;
            // Ended before the toast, so a focus change during it cannot show the notice twice.
            disconnect(m_focusWatch);
            toasts->showInfo(m_updateNote(), kUpdateNoticeSeconds);
        });
}

AppShell::~AppShell()
{
    // The tray and the windows watch the services: they go first (the registry owns no window).
    m_tray.reset();
    // The destructor's body runs before the members are destroyed, so these widgets go while the
    // screens and the registry still exist.
    for (QWidget* window : m_windows->openWindows())
        delete window;
}

void AppShell::install(AutoOpen::Presentation presentation)
{
    // The tray stands for the menu-bar item; without one, the main window is the way in.
    m_activation->presence().setTrayShown(m_tray->install());
    // The outcome is stored before a window opens, so the taskbar entry can be chosen knowing
    // there is no tray.
    if (!m_activation->presence().trayShown()) {
        SystemLog::write(
            QStringLiteral("Murlowe: no system tray on this desktop; the main window stands in for it"));
        open({ShellWindows::kMainWindowId, presentation});
    }
}

void AppShell::open(const AutoOpen::Window& window)
{
    if (window.presentation == AutoOpen::Presentation::inBackground)
        m_windows->openInBackground(window.id);
    else
        m_windows->open(window.id);
}
