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
// push-to-talk is held ends the hold. While listening is impossible it retries every 1.5 s and
// whenever the application becomes active. Main thread only.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    // The instance the application built (see SharedInstance).
    static HotkeyManager& shared();

    HotkeyManager(std::unique_ptr<HotkeySource> source, Scheduler& scheduler, QObject* parent = nullptr);
    ~HotkeyManager() override;

    void configure(const Hotkey& pttHotkey, const std::optional<Hotkey>& toggleHotkey, Callback onPress,
                   Callback onRelease, Callback onToggle);
    bool start();
    // Ends listening; a push-to-talk hold in progress is released first.
    void stop();

    bool isActive() const { return m_isActive; }
    bool isRearming() const { return m_rearmCall.has_value(); }

signals:
    void isActiveChanged(bool active);

private:
    void keyChanged(quint32 keycode, HotkeySource::KeyRole role, bool pressed);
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
    HotkeyModifiers m_pttModifiers;
    bool m_isPTTHeld = false;
    HotkeyModifiers m_toggleModifiers;
    bool m_isToggleHeld = false;
    Callback m_onPress;
    Callback m_onRelease;
    Callback m_onToggle;
    QHash<quint32, HotkeySource::KeyRole> m_heldModifierKeys;
    std::optional<ScheduledCall> m_rearmCall;
    QMetaObject::Connection m_activationObserver;
};
