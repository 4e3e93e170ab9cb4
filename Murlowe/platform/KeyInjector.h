#pragma once

#include "Murlowe/platform/PasteChord.h"
#include "Murlowe/platform/Permissions.h"

#include <functional>
#include <memory>

class KeyRepeatHold;
class OwnKeyEvents;
class QDBusConnection;
class SecretStore;

// Synthetic keystrokes into the focused window.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;

    // Whether keystrokes can be sent at all (X11 with XTEST; Wayland: the compositor's virtual keyboard
    // made, or the desktop's consent held).
    virtual bool isAvailable() = 0;
    // Accessibility as this injector has it: XTEST on X11; on Wayland the virtual keyboard, which
    // needs no consent, or the remote-desktop consent.
    virtual PermissionReading reading() = 0;
    // Asks the desktop for its consent where it must be asked (Wayland: the RemoteDesktop portal's
    // dialog, once where the portal hands out a restore token, which later starts reuse from the
    // keyring). `answered` runs on the calling thread with the outcome; at once where nothing needs
    // asking.
    virtual void requestAccess(std::function<void(bool granted)> answered) = 0;
    // Dictation is armed. Where the desktop keeps no consent across starts (reading() tells
    // consentEachStart), it is asked for now, once in the run, rather than at the first paste; where
    // nothing is asked, nothing happens.
    virtual void dictationArmed() {}
    // The chord the window with the input focus pastes with, told by its class or its top-level's;
    // where the window cannot be told, Control+V, or Shift+Insert where the desktop names no native
    // window (the portal).
    virtual PasteChord focusedWindowPasteChord() = 0;
    // The chord as the focused window will read it: modifiers the user still holds are released
    // first, and V is taken from the active layout group, or from another group when the active
    // one has no V (a Russian layout). False when nothing could be sent. Otherwise `answered` runs
    // once the desktop has taken every key of the chord (true) or failed one of them (false): at once
    // where keys go out without an answer to wait for, later through a desktop's portal. On X11 a chord
    // the keyboard's filters keep from completing (a press dropped or replaced again and again) is
    // told false, with none of its keys left down.
    // `mayGo`, where given, runs right before the chord's first key goes out, however long the keys were
    // held back (the keyboard's filters, a portal's queue), and again before each press that waited
    // (X11's filters, a portal's answer to the key before): a no lets go the keys already down, sends
    // no more, and `answered` is told false.
    virtual bool pastePressed(PasteChord chord, std::function<void(bool answered)> answered,
                              std::function<bool()> mayGo) = 0;
    bool pastePressed(PasteChord chord, std::function<void(bool answered)> answered)
    {
        return pastePressed(chord, std::move(answered), {});
    }
    bool pastePressed(PasteChord chord) { return pastePressed(chord, {}, {}); }

    // Every injector tells `ownKeys` of the chords it sends, so that the program's hotkeys leave them out.
    static std::unique_ptr<KeyInjector> createX11(OwnKeyEvents& ownKeys);
    // The desktop portal's RemoteDesktop keyboard on `bus`, its restore token kept in `secrets`, the
    // desktop's key repeat held off by `repeat` until the desktop has every key of a chord; the X11 chord
    // table applies where the focused window is an X client, Shift+Insert in native windows, which the
    // portal's desktops do not name.
    static std::unique_ptr<KeyInjector> createPortal(const QDBusConnection& bus, SecretStore& secrets,
                                                     OwnKeyEvents& ownKeys,
                                                     std::unique_ptr<KeyRepeatHold> repeat);
    // The compositor's virtual keyboard (wlroots compositors offer it every client) on a Wayland
    // connection of its own, with a keymap of the chords' keys; the X11 chord table applies to the
    // focused window, an X client by its class, a native one by its app_id.
    static std::unique_ptr<KeyInjector> createWaylandKeyboard(OwnKeyEvents& ownKeys);
    // The one this session needs: X11 outside Wayland; in a Wayland session the compositor's virtual
    // keyboard where it is offered, else the desktop's portal (whose reading is noPortal where that is
    // missing too: the text then waits on the clipboard), which alone uses `repeat`.
    static std::unique_ptr<KeyInjector> createForSession(SecretStore& secrets, OwnKeyEvents& ownKeys,
                                                         std::unique_ptr<KeyRepeatHold> repeat);
};
