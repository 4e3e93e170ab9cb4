#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/X11KeyFilters.h"
#include "Murlowe/platform/X11WindowChord.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

bool isModifierKeysym(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
        return true;
    default:
        return false;
    }
}

class X11KeyInjector final : public KeyInjector {
public:
    explicit X11KeyInjector(OwnKeyEvents& ownKeys) : m_ownKeys(ownKeys) {}
    ~X11KeyInjector() override
    {
        if (!m_display)
            return;
        // The server keeps a key pressed through XTEST down after its client has gone.
        if (!m_chords.isEmpty())
            releaseKeysDown(*m_chords.first());
        XCloseDisplay(m_display);
    }

    bool isAvailable() override { return connection() != nullptr; }
    // An X server's extensions stay as they are while it runs: read once it answers, then kept, so a
    // screen that polls the grants opens no connection at each look.
    PermissionReading reading() override
    {
        if (!m_reading || m_reading->issue == PermissionIssue::noDisplay)
            m_reading = Permissions::readAccessibility();
        return *m_reading;
    }
    void requestAccess(std::function<void(bool granted)> answered) override { answered(isAvailable()); }

    PasteChord focusedWindowPasteChord() override
    {
        Display* display = connection();
        if (!display)
            return PasteChord::controlV;
        return X11WindowChord::ofFocusedWindow(display).value_or(PasteChord::controlV);
    }

    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord chord, std::function<void(bool answered)> answered,
                      std::function<bool()> mayGo) override
    {
        Display* display = connection();
        if (!display)
            return false;
        const std::optional<std::vector<KeyCode>> chordKeys = keycodesOf(display, chord);
        if (!chordKeys)
            return false;

        auto timed = std::make_shared<TimedChord>();
        timed->answered = std::move(answered);
        timed->mayGo = std::move(mayGo);
        for (const KeyCode key : *chordKeys)
            timed->keys.append(TimedKey{{key, true}});
        for (auto key = chordKeys->rbegin(); key != chordKeys->rend(); ++key)
            timed->keys.append(TimedKey{{*key, false}});
        // A chord the filters hold back may still be on its way: this one follows it, since keys mixed
        // into it would let go or drop its modifiers.
        m_chords.append(timed);
        if (m_chords.size() == 1)
            begin(timed);
        return true;
    }

private:
    struct TimedKey {
        OwnKeyEvents::KeyEvent event;
        int delayMs = 0; // after the key before it, or after the chord was begun
    };
    struct TimedChord {
        QList<TimedKey> keys;
        qsizetype next = 0;
        bool waited = false;
        std::shared_ptr<OwnKeyEvents::Chord> sending;
        std::function<void(bool answered)> answered;
        std::function<bool()> mayGo;
    };

    void begin(const std::shared_ptr<TimedChord>& timed)
    {
        releaseHeldModifiers(m_display);
        const X11KeyFilters filters = X11KeyFilters::read(m_display);
        // Bounce Keys drops a press of the key last let go within its delay: the user's end of the toggle
        // a moment ago, or a held modifier let go just now. A whole delay from now outlasts either.
        if (filters.bounceKeysDelayMs > 0)
            timed->keys.first().delayMs = filters.bounceKeysDelayMs + X11KeyFilters::kTimerMarginMs;
        // Slow Keys counts a press only once it has been held its delay, one key at a time: each key of
        // the chord stays down alone until the server has taken it.
        if (filters.slowKeysDelayMs > 0)
            for (qsizetype next = 1; next < timed->keys.size(); ++next)
                if (timed->keys[next - 1].event.pressed)
                    timed->keys[next].delayMs = filters.slowKeysDelayMs + X11KeyFilters::kTimerMarginMs;
        XFlush(m_display);
        sendFrom(timed);
    }

    // The hotkey's modifiers may still be down; with them the focused window would read
    // Alt+Super+Control+V, so they are let go first.
    static void releaseHeldModifiers(Display* display)
    {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (int keycode = 8; keycode < 256; ++keycode) {
            const bool down = (keys[keycode / 8] >> (keycode % 8)) & 1;
            if (down && isModifierKeysym(XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0)))
                XTestFakeKeyEvent(display, unsigned(keycode), False, CurrentTime);
        }
    }

    // Sends the chord's keys up to the next one that must wait, and schedules the rest; the GUI thread
    // goes on meanwhile.
    void sendFrom(const std::shared_ptr<TimedChord>& chord)
    {
        while (chord->next < chord->keys.size()) {
            const TimedKey& key = chord->keys[chord->next];
            if (key.delayMs > 0 && !chord->waited) {
                chord->waited = true;
                XFlush(m_display);
                QTimer::singleShot(key.delayMs, &m_timers, [this, chord] { sendFrom(chord); });
                return;
            }
            chord->waited = false;
            // Asked as the keys go, after the filters' delay or the chords before this one; and again
            // before a press Slow Keys held back, as the one that pastes may go out seconds after the first.
            const bool asked = key.event.pressed && (!chord->sending || key.delayMs > 0);
            if (asked && chord->mayGo && !chord->mayGo()) {
                releaseKeysDown(*chord);
                chord->sending.reset();
                finish(chord, false);
                return;
            }
            // The modifiers let go before were the user's, and stay heard; the chord's own keys do not.
            if (!chord->sending) {
                QList<OwnKeyEvents::KeyEvent> events;
                for (const TimedKey& each : std::as_const(chord->keys))
                    events.append(each.event);
                chord->sending = m_ownKeys.sending(events);
            }
            XTestFakeKeyEvent(m_display, key.event.keycode, key.event.pressed ? True : False, CurrentTime);
            ++chord->next;
        }
        // The server has taken every key once this returns; `sending` then ends, and the listener reads
        // them while they are still known as ours.
        XSync(m_display, False);
        chord->sending.reset();
        finish(chord, true);
    }

    // `chord`, first in line, is done with; the next one begins.
    void finish(const std::shared_ptr<TimedChord>& chord, bool sent)
    {
        m_chords.removeFirst();
        const std::shared_ptr<TimedChord> following = m_chords.isEmpty() ? nullptr : m_chords.first();
        if (chord->answered)
            chord->answered(sent);
        if (following)
            begin(following);
    }

    // Lets go the keys of `chord` sent down and not up yet.
    void releaseKeysDown(const TimedChord& chord)
    {
        const auto sent = chord.keys.first(chord.next);
        for (const TimedKey& key : sent) {
            const bool up = std::any_of(sent.cbegin(), sent.cend(), [&](const TimedKey& other) {
                return other.event.keycode == key.event.keycode && !other.event.pressed;
            });
            if (key.event.pressed && !up)
                XTestFakeKeyEvent(m_display, key.event.keycode, False, CurrentTime);
        }
        XSync(m_display, False);
    }

    Display* connection()
    {
        if (!m_display) {
            Display* display = XOpenDisplay(nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
                XCloseDisplay(display);
                display = nullptr;
            }
            m_display = display;
        }
        return m_display;
    }

    // The chord's keys in the order they go down; absent when one of them has no key.
    static std::optional<std::vector<KeyCode>> keycodesOf(Display* display, PasteChord chord)
    {
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        std::vector<KeyCode> keys;
        switch (chord) {
        case PasteChord::controlV:
            keys = {control, keycodeOfV(display).value_or(0)};
            break;
        case PasteChord::controlShiftV:
            keys = {control, shift, keycodeOfV(display).value_or(0)};
            break;
        case PasteChord::shiftInsert:
            keys = {shift, XKeysymToKeycode(display, XK_Insert)};
            break;
        }
        if (std::find(keys.begin(), keys.end(), KeyCode(0)) != keys.end())
            return std::nullopt;
        return keys;
    }

    static std::optional<KeyCode> keycodeOfV(Display* display)
    {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        std::vector<int> groups{state.group};
        for (int group = 0; group < XkbNumKbdGroups; ++group)
            if (group != state.group)
                groups.push_back(group);
        for (const int group : groups)
            for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode)
                if (XkbKeycodeToKeysym(display, KeyCode(keycode), group, 0) == XK_v)
                    return KeyCode(keycode);
        return std::nullopt;
    }

    OwnKeyEvents& m_ownKeys;
    Display* m_display = nullptr;
    std::optional<PermissionReading> m_reading;
    // The chords asked for and not sent in full, the one on its way first.
    QList<std::shared_ptr<TimedChord>> m_chords;
    // The context of the chords' scheduled keys: they end with the injector.
    QObject m_timers;
};

} // namespace

std::unique_ptr<KeyInjector> KeyInjector::createX11(OwnKeyEvents& ownKeys)
{
    return std::make_unique<X11KeyInjector>(ownKeys);
}
