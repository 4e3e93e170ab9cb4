#pragma once

#include <QString>

class QAudioDevice;

enum class PermissionState { granted, denied, undetermined };

// Why a grant is not (yet) there, so a screen can say what is missing rather than only "denied".
enum class PermissionIssue {
    none,
    noSoundServer,    // the sound server does not answer
    noInputDevice,    // nothing to record from: not a refusal
    captureRefused,   // the sound server refuses this program a capture stream
    captureFailed,    // the server answers but no capture stream opened, for no refusal
    sandboxUndecided, // inside a sandbox whose portal has not been asked in this run
    waylandSession,   // the X11 readings in a Wayland session: keys reach X11 (XWayland) windows only
    noDisplay,        // no X server to talk to
    noXTest,          // the X server offers no synthetic input
    noXInput2,        // the X server offers no raw key events
    // Wayland, where the desktop's portals stand in for the X extensions:
    shortcutsUnbound,   // the desktop has not bound our shortcuts (not yet asked, or declined)
    commandLineActions, // no shortcuts portal: the desktop's own key bindings run the command-line actions
    consentNeeded,      // the desktop's consent to send keys has not been asked for yet
    consentEachStart,   // the same where the desktop keeps no consent: it asks at each start
    consentRefused,     // the user declined to let Murlowe send keys
    noPortal,           // the desktop offers no portal for this at all
};

struct PermissionReading {
    PermissionState state = PermissionState::undetermined;
    PermissionIssue issue = PermissionIssue::none;

    bool operator==(const PermissionReading&) const = default;
};

// What the desktop lets Murlowe do. Nothing is cached: every read asks the system again. The readings
// may run on any thread; a microphone reading opens a capture stream, which takes the sound server a
// while, so a press never waits for one. The rest: main thread.
namespace Permissions {

// Granted when the sound server answers and a capture stream opens on `input`. No input at all, or
// one the server does not have, is undetermined, not denied; inside a Flatpak sandbox the state
// stays undetermined until asked.
PermissionReading readMicrophone(const QAudioDevice& input);
// The same on the sound server's default input.
PermissionReading readMicrophone();
// The paste: X11 with XTEST. Never undetermined. In a Wayland session the portal's key injector
// reads its own (KeyInjector::reading).
PermissionReading readAccessibility();
// The global hotkey: X11 whose root window takes XInput2 raw key events. Never undetermined. In a
// Wayland session the portal's hotkey source reads its own (HotkeySource::reading).
PermissionReading readInputMonitoring();

PermissionState microphone();
PermissionState accessibility();
PermissionState inputMonitoring();

// True when the session is Wayland (WAYLAND_DISPLAY, or XDG_SESSION_TYPE "wayland").
bool isWaylandSession();

// Asks for the microphone: inside a sandbox through the desktop portal (its answer comes later),
// elsewhere by opening a capture stream (the sound server has no prompt). True when the microphone
// is granted when it returns.
bool requestMicrophone();

// Whether the microphone was seen denied in this run; written by the permission pollers only.
bool micDeniedThisSession();
void setMicDeniedThisSession(bool denied);

enum class RelaunchOnUnblock { no, yes };
// The pollers' one rule for the microphone: a refusal is remembered until a grant is seen, and a
// grant seen after one, by a poller that asks for it, restarts the program. Only the server's refusal
// is one: a server that stops answering, an input it came back without and a stream that failed
// refuse nothing, and capture finds them again once they are back. Notes `reading`; true, once, when
// the caller is to relaunch now.
bool noteMicrophone(const PermissionReading& reading, RelaunchOnUnblock relaunch);

} // namespace Permissions
