#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/WaylandKeyboard.h"
#include "Murlowe/platform/WaylandWindowChord.h"

namespace {

// Only the keys of the paste chords, at their evdev places (xkb's codes are 8 above): whatever layout
// the user types with, V of this keymap is V, and the focused window reads the chord with it.
const char kPasteKeymap[] = R"(xkb_keymap {
    xkb_keycodes "murlowe-paste" {
        minimum = 8;
        maximum = 255;
        <LCTL> = 37;
        <LFSH> = 50;
        <AB04> = 55;
        <INS> = 118;
    };
    xkb_types "murlowe-paste" {
        type "ONE_LEVEL" {
            modifiers = none;
            level_name[Level1] = "Any";
        };
        type "ALPHABETIC" {
            modifiers = Shift + Lock;
            map[Shift] = Level2;
            map[Lock] = Level2;
            level_name[Level1] = "Base";
            level_name[Level2] = "Caps";
        };
    };
    xkb_compat "murlowe-paste" {
        interpret Control_L { action = SetMods(modifiers = Control); };
        interpret Shift_L { action = SetMods(modifiers = Shift); };
    };
    xkb_symbols "murlowe-paste" {
        key <LCTL> { [ Control_L ] };
        key <LFSH> { [ Shift_L ] };
        key <AB04> { type = "ALPHABETIC", [ v, V ] };
        key <INS> { [ Insert ] };
        modifier_map Control { <LCTL> };
        modifier_map Shift { <LFSH> };
    };
};
)";

void log(const QString& line)
{
    SystemLog::write(QStringLiteral("Murlowe: virtual keyboard: ") + line);
}

// The paste through the compositor's own virtual keyboard, which asks the user nothing.
class WaylandKeyInjector final : public KeyInjector {
public:
    explicit WaylandKeyInjector(OwnKeyEvents& ownKeys)
        : m_keyboard(QByteArray(kPasteKeymap)), m_ownKeys(ownKeys)
    {
        if (!isAvailable())
            log(QStringLiteral("none (%1)").arg(m_keyboard.missing()));
    }

    bool isAvailable() override { return m_keyboard.missing().isEmpty(); }

    PermissionReading reading() override
    {
        if (isAvailable())
            return {PermissionState::granted, PermissionIssue::none};
        return {PermissionState::denied, PermissionIssue::noPortal};
    }

    void requestAccess(std::function<void(bool granted)> answered) override { answered(isAvailable()); }

    PasteChord focusedWindowPasteChord() override { return m_chords.ofFocusedWindow(); }

    // The keyboard's modifiers are its own: those the user still holds on another keyboard are not
    // part of what the focused window reads while this one types.
    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord chord, std::function<void(bool answered)> answered,
                      std::function<bool()> mayGo) override
    {
        if (!isAvailable())
            return false;
        if (mayGo && !mayGo()) {
            if (answered)
                answered(false);
            return true;
        }
        // The releases are queued with the presses and the chord goes out in one write: the
        // compositor reads every key up with its key down, or nothing where the connection has ended.
        const std::vector<int> keys = PasteChords::evdevKeys(chord);
        // The desktop may take the chord for a key binding of ours while it is under way.
        const std::shared_ptr<OwnKeyEvents::Chord> sending = m_ownKeys.sending();
        for (const int key : keys)
            m_keyboard.key(quint32(key), true);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            m_keyboard.key(quint32(*key), false);
        if (m_keyboard.send()) {
            if (answered)
                answered(true);
            return true;
        }
        log(QStringLiteral("the paste was not sent: ") + m_keyboard.missing());
        return false;
    }

private:
    WaylandKeyboard m_keyboard;
    WaylandWindowChord m_chords;
    OwnKeyEvents& m_ownKeys;
};

} // namespace

std::unique_ptr<KeyInjector> KeyInjector::createWaylandKeyboard(OwnKeyEvents& ownKeys)
{
    return std::make_unique<WaylandKeyInjector>(ownKeys);
}
