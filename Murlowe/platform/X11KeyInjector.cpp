#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/X11KeyFilters.h"
#include "Murlowe/platform/X11WindowChord.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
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
    explicit X11KeyInjector(OwnKeyEvents& ownKeys) : m_ownKeys(ownKeys) { m_clock.start(); }
    ~X11KeyInjector() override
    {
        if (!m_display)
            return;
        // The server keeps a key pressed through XTEST down after its client has gone.
        if (!m_chords.isEmpty())
            for (const KeyCode key : std::as_const(m_chords.first()->down))
                XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        m_releases.reset();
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
        timed->keys = QList<KeyCode>(chordKeys->cbegin(), chordKeys->cend());
        // A chord the filters hold back may still be on its way: this one follows it, since keys mixed
        // into it would let go or drop its modifiers.
        m_chords.append(timed);
        if (m_chords.size() == 1)
            begin(timed);
        return true;
    }

private:
    struct TimedChord {
        QList<KeyCode> keys; // in the order they go down; they come up in the reverse order
        QList<KeyCode> down; // pressed by the chord and not let go yet
        int presses = 0;
        qint64 begunAt = 0; // on m_clock
        X11KeyFilters filters;
        QList<std::shared_ptr<OwnKeyEvents::Chord>> sending;
        std::function<void(bool answered)> answered;
        std::function<bool()> mayGo;
    };

    // A press the server dropped or never took is pressed again, this many times in a chord at most.
    static constexpr int kPressesAgain = 3;
    // Keys the user keeps letting go start Bounce Keys' window again and again; the chord gives up then.
    static constexpr qint64 kGiveUpMs = 10'000;

    void begin(const std::shared_ptr<TimedChord>& chord)
    {
        listenForReleases(true);
        releaseHeldModifiers(m_display);
        chord->filters = X11KeyFilters::read(m_display);
        chord->begunAt = m_clock.elapsed();
        // Bounce Keys drops a press of the key last let go within its delay, and its window starts again
        // at every release of that key, even of a key already up. Releases from before this moment went
        // unheard: each key of the chord counts as let go now, which outlasts them.
        for (const KeyCode key : std::as_const(chord->keys))
            m_releasedAt.insert(key, m_clock.elapsed());
        pressNext(chord);
    }

    // Presses the first key of the chord the server does not have down, once Bounce Keys lets it through;
    // once every key is down, lets the chord go. Runs again after each wait, the GUI thread going on
    // meanwhile.
    void pressNext(const std::shared_ptr<TimedChord>& chord)
    {
        XSync(m_display, False);
        readReleases();
        const QList<KeyCode>& keys = chord->keys;
        const auto up = std::find_if(keys.cbegin(), keys.cend(), [&](KeyCode key) { return !isDown(key); });
        if (up == keys.cend()) {
            letGo(chord, true);
            return;
        }
        // Not pasted: the key that pastes went down without a modifier the user let go meanwhile (the
        // window may have typed it alone), or the filters dropped or replaced its keys again and again.
        if (chord->down.contains(keys.last()) || chord->presses >= keys.size() + kPressesAgain ||
            m_clock.elapsed() - chord->begunAt > kGiveUpMs) {
            letGo(chord, false);
            return;
        }
        if (const int waitMs = bounceWaitMs(chord->filters, *up); waitMs > 0) {
            QTimer::singleShot(waitMs, &m_timers, [this, chord] { pressNext(chord); });
            return;
        }
        // Asked right before every key: the one that pastes may go out seconds after the dictation.
        if (chord->mayGo && !chord->mayGo()) {
            letGo(chord, false);
            return;
        }
        send(*chord, *up, true);
        XFlush(m_display);
        // Slow Keys counts a press only once the key has been held its delay, and only the last key
        // pressed meanwhile: a key the user touches takes its place.
        const int slowMs = chord->filters.slowKeysDelayMs;
        if (slowMs <= 0) {
            checkTaken(chord, *up);
            return;
        }
        QTimer::singleShot(slowMs + X11KeyFilters::kTimerMarginMs, &m_timers,
                           [this, chord, key = *up] { checkTaken(chord, key); });
    }

    // A press the server did not take is let go, so that the next one is a press of its own.
    void checkTaken(const std::shared_ptr<TimedChord>& chord, KeyCode key)
    {
        XSync(m_display, False);
        if (!isDown(key))
            send(*chord, key, false);
        pressNext(chord);
    }

    // Lets go the chord's keys still down; `chord`, first in line, is done with, and the next one begins.
    void letGo(const std::shared_ptr<TimedChord>& chord, bool pasted)
    {
        while (!chord->down.isEmpty())
            send(*chord, chord->down.constLast(), false);
        // The server has taken every key once this returns; the listener then reads them while they are
        // still known as ours.
        XSync(m_display, False);
        chord->sending.clear();
        m_chords.removeFirst();
        const std::shared_ptr<TimedChord> following = m_chords.isEmpty() ? nullptr : m_chords.first();
        if (!following)
            listenForReleases(false);
        if (chord->answered)
            chord->answered(pasted);
        if (following)
            begin(following);
    }

    // The keys of the chord are ours, the modifiers let go before them the user's, who is still heard.
    void send(TimedChord& chord, KeyCode key, bool pressed)
    {
        chord.sending.append(m_ownKeys.sending({{key, pressed}}));
        XTestFakeKeyEvent(m_display, key, pressed ? True : False, CurrentTime);
        if (pressed) {
            chord.down.append(key);
            ++chord.presses;
        } else {
            chord.down.removeOne(key);
            m_releasedAt.insert(key, m_clock.elapsed());
        }
    }

    int bounceWaitMs(const X11KeyFilters& filters, KeyCode key) const
    {
        if (filters.bounceKeysDelayMs <= 0 || !m_releasedAt.contains(key))
            return 0;
        const qint64 freeAt =
            m_releasedAt.value(key) + filters.bounceKeysDelayMs + X11KeyFilters::kTimerMarginMs;
        return int(std::max<qint64>(0, freeAt - m_clock.elapsed()));
    }

    // Whether the server has the key down now, whoever pressed it: the filters have let the press through.
    bool isDown(KeyCode key) const
    {
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        return (keys[key / 8] >> (key % 8)) & 1;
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

    // While chords are on their way, every key's release is heard as it happens (XInput2's raw events
    // come before the filters, the user's and ours alike), as it starts Bounce Keys' window again.
    void listenForReleases(bool on)
    {
        if (m_inputOpcode < 0 || m_listening == on)
            return;
        unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on)
            XISetMask(maskBits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(maskBits)), maskBits};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XSync(m_display, False);
        m_listening = on;
        m_releases->setEnabled(on);
        readReleases();
    }

    void readReleases()
    {
        while (XEventsQueued(m_display, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_inputOpcode ||
                !XGetEventData(m_display, cookie))
                continue;
            if (cookie->evtype == XI_RawKeyRelease && m_listening)
                m_releasedAt.insert(KeyCode(static_cast<XIRawEvent*>(cookie->data)->detail),
                                    m_clock.elapsed());
            XFreeEventData(m_display, cookie);
        }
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
            if (display)
                prepareReleases();
        }
        return m_display;
    }

    // Without XInput2 (2.1 on, so that a grab does not hide the raw events), only the chord's own releases
    // are known.
    void prepareReleases()
    {
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 2;
        if (!XQueryExtension(m_display, "XInputExtension", &m_inputOpcode, &event, &error) ||
            XIQueryVersion(m_display, &major, &minor) != Success || (major == 2 && minor < 1)) {
            m_inputOpcode = -1;
            return;
        }
        m_releases = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        m_releases->setEnabled(false);
        QObject::connect(m_releases.get(), &QSocketNotifier::activated, &m_timers,
                         [this] { readReleases(); });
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
    int m_inputOpcode = -1;
    bool m_listening = false;
    std::unique_ptr<QSocketNotifier> m_releases;
    QElapsedTimer m_clock;
    // When each key was last let go, on m_clock, as far as this injector has heard.
    QHash<KeyCode, qint64> m_releasedAt;
    // The context of the chords' scheduled keys: they end with the injector.
    QObject m_timers;
};

} // namespace

std::unique_ptr<KeyInjector> KeyInjector::createX11(OwnKeyEvents& ownKeys)
{
    return std::make_unique<X11KeyInjector>(ownKeys);
}
