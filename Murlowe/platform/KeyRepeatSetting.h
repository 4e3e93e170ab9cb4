#pragma once

#include <QByteArray>

// A desktop's own key-repeat setting, which its compositor hands to every window and to XWayland.
// Opened only when first asked. Main thread.
class KeyRepeatSetting {
public:
    virtual ~KeyRepeatSetting() = default;

    // Whether a switch made here reaches the desktop's windows and may be made; where not, nothing
    // below is called.
    virtual bool canSwitch() = 0;
    // Whether the windows repeat held keys now.
    virtual bool isOn() = 0;
    // What puts the setting back as it is now, kept in a note through a crash.
    virtual QByteArray state() = 0;
    virtual void switchOff() = 0;
    // Puts back what `state` says; false, touching nothing, where `state` is not one of this
    // setting's (another desktop's note).
    virtual bool putBack(const QByteArray& state) = 0;
};
