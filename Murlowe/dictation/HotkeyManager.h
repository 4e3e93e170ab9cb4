#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/dictation/Hotkey.h"
#include "Murlowe/platform/HotkeySource.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// Turns the desktop's key events into push-to-talk press and release and the toggle. Matching
// uses modifier sets only: a hotkey's key plays no part, and any other key pressed while
// push-to-talk is held ends the hold. Where the desktop binds the shortcuts itself (Wayland), their
// going down and up stand for the sets, and the hotkeys are only the triggers asked for. The
// command-line actions act as the hotkeys do. While listening is impossible it retries every 1.5 s
// and whenever the application becomes active. Main thread only.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    // What `murlowe --dictation=press|release|toggle` asks for.
    enum class Action { press, release, toggle };

    HotkeyManager(std::unique_ptr<HotkeySource> source, Scheduler& scheduler, QObject* parent = nullptr);
    ~HotkeyManager() override;

    void configure(const Hotkey& pttHotkey, const std::optional<Hotkey>& toggleHotkey, Callback onPress,
                   Callback onRelease, Callback onToggle);
    // The triggers a desktop that binds the shortcuts is asked for, also while the hotkeys are not
    // armed (configure() sets them too).
    void setPreferredHotkeys(const Hotkey& pttHotkey, const std::optional<Hotkey>& toggleHotkey);
    // The button of the hotkey cards and of the permission row where the desktop binds the shortcuts:
    // the first time, as during onboarding before the hotkeys are armed, it starts the binding; later
    // it opens the desktop's dialog, over `parentWindow` (the portals' notation).
    void configureDesktopShortcuts(const QString& parentWindow);
    bool start();
    // Disarms the hotkeys; a push-to-talk hold in progress is released first. Raw keys stop being
    // read; the desktop's shortcuts stay bound, unheard, so arming again asks the desktop nothing.
    void stop();

    // A command-line action, while armed: push-to-talk press and release, each once per hold, and
    // the toggle. The toggle acts in either recording mode: a command bound on purpose cannot be hit
    // by accident, and desktops that run a command only when a key goes down leave it the one way.
    void perform(Action action);

    bool isActive() const { return m_isActive; }
    // Between configure() and stop(), whether or not listening works yet.
    bool isArmed() const { return m_isArmed; }
    bool isRearming() const { return m_rearmCall.has_value(); }
    // Where the keys come from, for the screens that show or change the desktop's bindings.
    HotkeySource& source() const { return *m_source; }

private:
    void keyChanged(quint32 keycode, HotkeySource::KeyRole role, bool pressed);
    void shortcutChanged(HotkeySource::Shortcut shortcut, bool active);
    void pressPTT();
    HotkeyModifiers currentModifiers() const;
    void updatePTTState(HotkeyModifiers current);
    void updateToggleState(HotkeyModifiers current);
    void releasePTT();
    void setActive(bool active);
    void beginRearmLoop();
    void scheduleRearm();
    void attemptRearm();
    void stopRearmLoop();

    std::unique_ptr<HotkeySource> m_source;
    Scheduler& m_scheduler;
    bool m_isActive = false;
    bool m_isArmed = false;
    HotkeyModifiers m_pttModifiers;
    bool m_isPTTHeld = false;
    HotkeyModifiers m_toggleModifiers;
    bool m_isToggleHeld = false;
    // The desktop's toggle shortcut acts only while a toggle hotkey is configured (smart mode).
    bool m_toggleConfigured = false;
    Callback m_onPress;
    Callback m_onRelease;
    Callback m_onToggle;
    QHash<quint32, HotkeySource::KeyRole> m_heldModifierKeys;
    std::optional<ScheduledCall> m_rearmCall;
    QMetaObject::Connection m_activationObserver;
};
