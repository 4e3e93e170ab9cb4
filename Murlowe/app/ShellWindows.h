#pragma once

#include <QObject>
#include <functional>

class AppSettings;
class AuthSession;
class DemoNotices;
class GlossaryManager;
class MainWindowScreens;
class QWidget;
class ToastCenter;
class UserDefaults;
class WindowRegistry;

// Makes the app's top-level windows: the main window ("main"), the menu-bar preview
// ("menubar-preview"), and the content of the tray's popover.
class ShellWindows : public QObject {
    Q_OBJECT
public:
    static inline const QString kMainWindowId = QStringLiteral("main");
    static inline const QString kPreviewWindowId = QStringLiteral("menubar-preview");

    struct Services {
        AppSettings& settings;
        UserDefaults& defaults;
        ToastCenter& toasts;
        AuthSession& session;
        GlossaryManager& glossary;
        MainWindowScreens& screens;
        DemoNotices& demoNotices;
        WindowRegistry& windows;
        std::function<void()> quit;
        // What the popover says of an update installed silently; none after any other start.
        std::function<QString()> updateNote;
    };

    explicit ShellWindows(Services services, QObject* parent = nullptr);

    QWidget* mainWindow();
    QWidget* previewWindow();
    // The popover's content; its button to the main window closes `popover` first.
    QWidget* popoverContent(QWidget* popover);

private:
    // Each time the main window shows its content: the glossary starts syncing, the profile is
    // fetched, and then a demo notice asked for shows.
    void startUp();

    Services m_services;
};
