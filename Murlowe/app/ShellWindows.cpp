/*
 * Assembles the main window, the menu preview and the tray popover's content, and wires their
 * callbacks to the shared services. The root view calls back for the screen it needs and for
 * startUp(), while the menu contents open the main window by its id through the registry. The two
 * windows are returned without a parent, so the caller has to see to their lifetime.
 */
#include "Murlowe/app/ShellWindows.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/app/MainWindowScreens.h"
#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/shell/DemoNotices.h"
#include "Murlowe/shell_views/MenuBarContentView.h"
#include "Murlowe/shell_views/RootView.h"
#include "Murlowe/shell_views/WindowFit.h"
#include "Murlowe/ui/ToastOverlay.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// A titled top-level window sized by its content (a WindowFit keeps it on the screen).
QWidget* titledWindow(const QString& title)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(title);
    window->setObjectName(QStringLiteral("AppWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // SetFixedSize ties the window to the layout's size hint: it follows its content when a screen
    // changes, and the user cannot resize it by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

} // namespace

ShellWindows::ShellWindows(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

QWidget* ShellWindows::mainWindow()
{
    // The factories capture this reference by reference, which binds them to the service it names
    // and not to the local, so they stay valid after the function returns.
    MainWindowScreens& screens = m_services.screens;
    QWidget* window = titledWindow(QStringLiteral("Murlowe"));
    auto* root = new RootView(
        RootView::Services{
            .session = m_services.session,
            .defaults = m_services.defaults,
            .makeOnboarding = [&screens](QWidget* parent) { return screens.onboarding(parent); },
            .makeMainContainer = [&screens](QWidget* parent) { return screens.mainContainer(parent); },
            .makeSignIn = [&screens](QWidget* parent) { return screens.signIn(parent); },
            .startUpTask = [this] { startUp(); },
        },
        window);
    window->layout()->addWidget(root);
    new ToastOverlay(m_services.toasts, root);
    new WindowFit(*window);
    return window;
}

QWidget* ShellWindows::previewWindow()
{
    QWidget* window = titledWindow(QStringLiteral("Menu Bar Preview"));
    window->layout()->addWidget(new MenuBarContentView(
        {
            .settings = m_services.settings,
            .session = m_services.session,
            .openMainWindow = [windows = &m_services.windows] { windows->open(kMainWindowId); },
            .quit = m_services.quit,
            .updateNote = m_services.updateNote,
        },
        window));
    new WindowFit(*window);
    return window;
}

QWidget* ShellWindows::popoverContent(QWidget* popover)
{
    return new MenuBarContentView(
        {
            .settings = m_services.settings,
            .session = m_services.session,
            .openMainWindow =
                [popover = QPointer<QWidget>(popover), windows = &m_services.windows] {
                    // The popover may be destroyed before the button's callback runs. The QPointer
                    // then skips the close, and the main window still opens.
                    if (popover)
                        popover->close();
                    windows->open(kMainWindowId);
                },
            .quit = m_services.quit,
            .updateNote = m_services.updateNote,
        },
        popover);
}

void ShellWindows::startUp()
{
    // This runs at each showing, so starting the glossary and refreshing the session must both
    // bear being repeated in one run.
    m_services.glossary.start();
    // The notices are shown from the refresh's continuation, so they do not come up before it is
    // done.
    guarded(this, m_services.session.refresh()).then([notices = &m_services.demoNotices] {
        notices->show();
    });
}
