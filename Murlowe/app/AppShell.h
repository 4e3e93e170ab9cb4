#pragma once

#include "Murlowe/app/ActivationPolicy.h"
#include "Murlowe/app/MainWindowScreens.h"
#include "Murlowe/app/SecondLaunch.h"
#include "Murlowe/app/ShellWindows.h"
#include "Murlowe/shell/AutoOpen.h"
#include "Murlowe/shell/DemoNotices.h"

#include <QObject>
#include <memory>

class InstanceChannel;
class KeyboardFocus;
class TrayController;
class WebOAuthSession;
class WindowOpener;
class WindowRegistry;

// The shell: the tray item and the windows by id, the taskbar presence that follows them, and the
// later launches. Built on the services it is handed; it owns its widgets and goes before them.
class AppShell : public QObject {
    Q_OBJECT
public:
    struct Services {
        MainWindowScreens::Services screens;
        GlossaryManager& glossary;
        WindowOpener& windowOpener;
        InstanceChannel& channel;
        WebOAuthSession& webSignIns;
    };

    explicit AppShell(Services services, QObject* parent = nullptr);
    ~AppShell() override;

    // Shows the tray item; without a tray host the main window stands in for it, coming as
    // `presentation` says.
    void install(AutoOpen::Presentation presentation);
    // Opens a window the launch wants.
    void open(const AutoOpen::Window& window);

    WindowRegistry& windows() { return *m_windows; }
    TrayController& tray() { return *m_tray; }
    KeyboardFocus& keyboardFocus() { return *m_keyboardFocus; }
    ActivationPolicy& activation() { return *m_activation; }

private:
    // After an update installed silently: the first time the user turns to the main window, a
    // notice there says what version came.
    void tellOfTheUpdateWhenTurnedTo(ToastCenter& toasts);

    // What the menus and the window say of an update installed silently; none after any other start.
    std::function<QString()> m_updateNote;
    // In the order they are made.
    std::unique_ptr<KeyboardFocus> m_keyboardFocus;
    std::unique_ptr<WindowRegistry> m_windows;
    std::unique_ptr<ActivationPolicy> m_activation;
    DemoNotices m_demoNotices;
    MainWindowScreens m_screens;
    ShellWindows m_shellWindows;
    std::unique_ptr<TrayController> m_tray;
    SecondLaunch m_secondLaunch;
    QMetaObject::Connection m_focusWatch;
};
