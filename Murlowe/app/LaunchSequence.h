#pragma once

#include "Murlowe/account_screens/AccountServiceState.h"

#include <QObject>

class AppDictation;
class AppShell;
class LaunchArguments;
class OverlayController;
class SpeechEngines;
class UpdateControlling;
class UpdateNotifier;
class UserDefaults;

// What a start of the program does once its services and shell stand, step by step in this
// order: the desktop learns of the program, the taskbar and the first section are chosen, updates
// start, the engines warm up, the hotkeys arm, the tray shows, and the window a first run, an
// unfinished one or an upgrade wants opens. A start after an update installed silently takes
// nothing from the user: no window comes in front, and the desktop's paste consent waits until the
// user turns to the program.
class LaunchSequence : public QObject {
    Q_OBJECT
public:
    struct Services {
        const LaunchArguments& arguments;
        UserDefaults& defaults;
        AccountServiceState accountService;
        UpdateNotifier& notifier;
        UpdateControlling& updates;
        SpeechEngines& engines;
        AppDictation& dictation;
        OverlayController& indicator;
        AppShell& shell;
        qint64 currentBuild = 0;
    };

    explicit LaunchSequence(Services services, QObject* parent = nullptr);

    void run();

private:
    void registerWithDesktop();
    void chooseTaskbarPresence();
    void chooseFirstSection();
    void startUpdates();
    void warmUpEngines();
    void armDictation();
    void showShell();
    void openOnFirstRunOrUpgrade();
    void askPasteConsent();

    Services m_services;
    bool m_autoOpened = false;
};
