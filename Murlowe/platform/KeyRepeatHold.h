#pragma once

#include <QString>
#include <functional>
#include <memory>

// GLib's own declaration, so that gio stays out of the files that include this one.
typedef struct _GSettingsBackend GSettingsBackend;

// The desktop's key repeat, held off while a synthetic paste's keys are down. A Wayland window repeats
// a held key by itself after the desktop's delay: where the keys pass through a portal, one stalled
// between the paste key's press and its release would have the window paste again and again. Main thread.
class KeyRepeatHold {
public:
    virtual ~KeyRepeatHold() = default;

    // `ready` runs once the windows no longer repeat held keys, or at once where nothing is held off.
    // Each call is matched by one putBack(); the repeat comes back with the last.
    virtual void holdOff(std::function<void()> ready) = 0;
    virtual void putBack() = 0;

    // The desktop's own setting, which its compositor hands to every window: GNOME's, KDE Plasma's;
    // nothing elsewhere. A note at `notePath` says while the setting is off on our account, so that a
    // start after a crash puts it back.
    static std::unique_ptr<KeyRepeatHold> createForSession(const QString& notePath);
    // `store` stands in for the desktop's own settings where given.
    static std::unique_ptr<KeyRepeatHold> createGnome(const QString& notePath,
                                                      GSettingsBackend* store = nullptr);
    // Plasma's kcminputrc in `configFolder` where given, else in the user's and the system's folders.
    static std::unique_ptr<KeyRepeatHold> createKde(const QString& notePath,
                                                    const QString& configFolder = {});
    static std::unique_ptr<KeyRepeatHold> none();
};
