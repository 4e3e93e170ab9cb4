#pragma once

#include <QStringList>

class ActivationPolicy;
class HotkeyManager;
class WebOAuthSession;
class WindowOpener;

// What a later launch handed over: a command-line dictation action, a sign-in callback, or a wish
// to see the window.
class SecondLaunch {
public:
    SecondLaunch(HotkeyManager& hotkeys, WebOAuthSession& webSignIns, WindowOpener& windows,
                 ActivationPolicy& activation);

    void handle(const QStringList& arguments);

private:
    HotkeyManager& m_hotkeys;
    WebOAuthSession& m_webSignIns;
    WindowOpener& m_windows;
    ActivationPolicy& m_activation;
};
