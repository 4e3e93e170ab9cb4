#pragma once

#include "Murlowe/platform/Permissions.h"

#include <QObject>
#include <QString>
#include <memory>

class OwnKeyEvents;
class QDBusConnection;

// The hotkeys from anywhere on the desktop. On X11: every key press and release, listen-only (nothing
// is grabbed or swallowed; with Slow Keys a press is told once the server has taken it, as windows get
// it); raw events carry no modifier state, so listeners track held keys themselves. On Wayland
// applications may not read keys: the desktop binds two shortcuts for us and reports when they go down
// and up, or, where it cannot, its own key bindings run the command-line actions.
class HotkeySource : public QObject {
    Q_OBJECT
public:
    enum class KeyRole {
        control,
        alt, // either Alt, or AltGr
        shift,
        super,        // the logo key
        lockModifier, // Caps Lock, Num Lock: change no modifier a hotkey can use
        other,
    };
    Q_ENUM(KeyRole)

    enum class Shortcut { pushToTalk, toggle };
    Q_ENUM(Shortcut)

    enum class Mechanism {
        rawKeys,          // every key event (X11); HotkeyManager matches the modifier sets
        desktopShortcuts, // the desktop's GlobalShortcuts portal: shortcutChanged
        commandLine,      // nothing to listen to: the desktop's key bindings run `murlowe --dictation=…`
    };
    Q_ENUM(Mechanism)

    using QObject::QObject;

    // False when listening is impossible now (no X display, no XInput2); may be tried again.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isListening() const = 0;

    virtual Mechanism mechanism() const { return Mechanism::rawKeys; }
    // Input Monitoring as this source has it: X11 raw key events selectable; on Wayland the shortcuts
    // bound (granted), the command-line actions as the way (granted, said so), or not bound yet.
    virtual PermissionReading reading() const = 0;

    // The triggers asked for when the desktop binds the shortcuts, in the shortcut notation of the
    // portal ("ALT+LOGO", "CTRL+SHIFT"); the desktop decides. Sources of raw keys ignore them.
    virtual void setPreferredTriggers(const QString& /*pushToTalk*/, const QString& /*toggle*/) {}
    // The trigger the desktop bound, as the desktop describes it; empty where nothing is bound.
    virtual QString boundTrigger(Shortcut /*shortcut*/) const { return {}; }
    // Opens the desktop's own dialog for our shortcuts (ConfigureShortcuts, portal version 2), or asks
    // it to bind them again where it has no such dialog or nothing is bound yet (the fix after a
    // refusal). `parentWindow` in the portal's notation ("x11:1c00007", or empty).
    virtual void configureShortcuts(const QString& /*parentWindow*/) {}
    // True where configureShortcuts() opens the desktop's dialog: version 2 with the shortcuts bound.
    virtual bool canConfigureShortcuts() const { return false; }

    // Every source leaves out what the program's own paste sets off, told by `ownKeys`.
    // Raw XInput2 key events of the X display named by $DISPLAY, read on the calling thread.
    static std::unique_ptr<HotkeySource> createX11(OwnKeyEvents& ownKeys);
    // The desktop portal's GlobalShortcuts on `bus`; the command-line actions where it has none.
    static std::unique_ptr<HotkeySource> createPortal(const QDBusConnection& bus, OwnKeyEvents& ownKeys);
    // The one this session needs: the portal in a Wayland session, X11 elsewhere.
    static std::unique_ptr<HotkeySource> createForSession(OwnKeyEvents& ownKeys);

signals:
    void keyChanged(quint32 keycode, HotkeySource::KeyRole role, bool pressed);
    // A bound shortcut went down (active) or up.
    void shortcutChanged(HotkeySource::Shortcut shortcut, bool active);
    // The mechanism, a bound trigger or the reading changed.
    void bindingChanged();
};
