#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/X11KeyFilters.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <optional>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

// While a modifier is held, how often the server is asked whether it still is: a hold whose release never
// reached us ends within this time even when no further key comes.
constexpr int kHeldCheckIntervalMs = 250;
// While a press waits for Slow Keys, how often the server is asked whether it has taken the key: the hotkey
// acts within this time of the server's acceptance.
constexpr int kAcceptCheckIntervalMs = 20;

using KeyMap = char[32];

bool isDown(const KeyMap& keys, quint32 keycode)
{
    return keycode < 256 && (keys[keycode / 8] >> (keycode % 8)) & 1;
}

HotkeySource::KeyRole roleOf(KeySym keysym)
{
    switch (keysym) {
    case XK_Control_L:
    case XK_Control_R:
        return HotkeySource::KeyRole::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return HotkeySource::KeyRole::alt;
    case XK_Shift_L:
    case XK_Shift_R:
        return HotkeySource::KeyRole::shift;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return HotkeySource::KeyRole::super;
    case XK_Caps_Lock:
    case XK_Shift_Lock:
    case XK_Num_Lock:
        return HotkeySource::KeyRole::lockModifier;
    default:
        return HotkeySource::KeyRole::other;
    }
}

bool isHeldModifier(HotkeySource::KeyRole role)
{
    return role != HotkeySource::KeyRole::other && role != HotkeySource::KeyRole::lockModifier;
}

class X11HotkeySource final : public HotkeySource {
public:
    explicit X11HotkeySource(OwnKeyEvents& ownKeys) : m_ownKeys(ownKeys)
    {
        connect(&m_ownKeys, &OwnKeyEvents::chordSent, this, &X11HotkeySource::catchUp);
        m_heldCheck.setInterval(kHeldCheckIntervalMs);
        connect(&m_heldCheck, &QTimer::timeout, this, [this] { readEvents(HeldCheck::always); });
        m_acceptCheck.setInterval(kAcceptCheckIntervalMs);
        connect(&m_acceptCheck, &QTimer::timeout, this, [this] { readEvents(); });
    }
    ~X11HotkeySource() override { stop(); }

    bool start() override
    {
        if (m_display)
            return true;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        int event = 0;
        int error = 0;
        // From 2.1 on, raw events keep coming while another client grabs the keyboard (a launcher's key,
        // an open menu); a 2.0 client gets none then. A server that offers only 2.0 answers so; the check
        // of held keys then ends holds whose releases it withheld.
        int major = 2;
        int minor = 2;
        if (!XQueryExtension(display, "XInputExtension", &m_opcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            XCloseDisplay(display);
            return false;
        }
        unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(maskBits, XI_RawKeyPress);
        XISetMask(maskBits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(maskBits)), maskBits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        XSync(display, False);
        m_display = display;
        m_heldKeys.clear();
        m_waitingPresses.clear();
        m_lastRelease.reset();
        m_bounced.clear();
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
        readEvents();
        return true;
    }

    void stop() override
    {
        m_heldCheck.stop();
        m_acceptCheck.stop();
        m_heldKeys.clear();
        m_waitingPresses.clear();
        m_notifier.reset();
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

    bool isListening() const override { return m_display != nullptr; }
    // As the key injector's: read once the X server answers, then kept.
    PermissionReading reading() const override
    {
        if (!m_reading || m_reading->issue == PermissionIssue::noDisplay)
            m_reading = Permissions::readInputMonitoring();
        return *m_reading;
    }

private:
    enum class HeldCheck { withEvents, always };

    struct RawKey {
        quint32 keycode = 0;
        bool pressed = false;
        bool own = false; // one of the program's own paste, not reported
        unsigned long serial = 0;
        Time time = 0; // the server's, in milliseconds
    };

    // A press of the user's that Slow Keys holds back, not reported yet.
    struct WaitingPress {
        quint32 keycode = 0;
        Time time = 0;
        int slowKeysDelayMs = 0;
    };

    // Our own connection: nothing else reads it, so everything that has reached it is ours to handle.
    // While modifiers are held, or presses wait for Slow Keys, the server is also asked which keys are down.
    void readEvents(HeldCheck check = HeldCheck::withEvents)
    {
        if (!m_display)
            return;
        QList<RawKey> keys = takeKeyEvents(QueuedAfterFlush);
        if (!m_heldKeys.isEmpty() && (!keys.isEmpty() || check == HeldCheck::always))
            releaseKeysTheServerHasUp(keys);
        // Every round trip here may queue events that the socket's notifier will not tell of again.
        for (;;) {
            handle(keys);
            if (m_display && !m_waitingPresses.isEmpty())
                reportPressesTheServerTook();
            // A receiver may stop listening.
            if (!m_display)
                return;
            if (XEventsQueued(m_display, QueuedAlready) == 0)
                break;
            keys = takeKeyEvents(QueuedAlready);
        }
        if (m_waitingPresses.isEmpty())
            m_acceptCheck.stop();
        else if (!m_acceptCheck.isActive())
            m_acceptCheck.start();
    }

    // Raw presses come before Slow Keys: while it is on, a press waits until the server has taken the key,
    // and one let go before then is no key at all, as for every other window.
    void handle(const QList<RawKey>& keys)
    {
        std::optional<int> slowKeysDelayMs; // the server's controls, asked once and only for a press
        for (const RawKey& key : keys) {
            if (!m_display)
                return;
            if (key.own)
                continue;
            if (key.pressed) {
                if (!slowKeysDelayMs)
                    slowKeysDelayMs = X11KeyFilters::read(m_display).slowKeysDelayMs;
                if (*slowKeysDelayMs > 0) {
                    holdBack({key.keycode, key.time, *slowKeysDelayMs});
                    continue;
                }
            } else if (const qsizetype waiting = waitingIndex(key.keycode); waiting >= 0) {
                // Held its delay, the key was taken between two looks at the server's keys.
                if (key.time - m_waitingPresses[waiting].time <
                    Time(m_waitingPresses[waiting].slowKeysDelayMs)) {
                    m_waitingPresses.removeAt(waiting);
                    continue;
                }
                reportWaitingPressesUpTo(waiting);
                if (!m_display)
                    return;
            }
            report(key.keycode, key.pressed);
        }
    }

    void holdBack(const WaitingPress& press)
    {
        if (waitingIndex(press.keycode) < 0)
            m_waitingPresses.append(press);
    }

    qsizetype waitingIndex(quint32 keycode) const
    {
        const auto found = std::find_if(m_waitingPresses.cbegin(), m_waitingPresses.cend(),
                                        [&](const WaitingPress& press) { return press.keycode == keycode; });
        return found == m_waitingPresses.cend() ? -1 : found - m_waitingPresses.cbegin();
    }

    // Slow Keys takes only the last key pressed within its delay: keys pressed before one it took, and
    // still held, are held as long as it was and count with it, as when the user holds the hotkey's keys
    // down together.
    void reportPressesTheServerTook()
    {
        KeyMap down = {};
        XQueryKeymap(m_display, down);
        for (qsizetype taken = m_waitingPresses.size() - 1; taken >= 0; --taken) {
            const quint32 keycode = m_waitingPresses[taken].keycode;
            if (!isDown(down, keycode))
                continue;
            reportWaitingPressesUpTo(taken);
            if (const auto held = m_heldKeys.find(keycode); m_display && held != m_heldKeys.end())
                held.value() = true;
            return;
        }
    }

    void reportWaitingPressesUpTo(qsizetype last)
    {
        const QList<WaitingPress> presses = m_waitingPresses.first(last + 1);
        m_waitingPresses.remove(0, last + 1);
        for (const WaitingPress& press : presses) {
            if (!m_display)
                return;
            report(press.keycode, true);
        }
    }

    QList<RawKey> takeKeyEvents(int queuedMode)
    {
        QList<RawKey> keys;
        while (XEventsQueued(m_display, queuedMode) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_opcode ||
                !XGetEventData(m_display, cookie))
                continue;
            const bool pressed = cookie->evtype == XI_RawKeyPress;
            const bool released = cookie->evtype == XI_RawKeyRelease;
            const auto* raw = static_cast<XIRawEvent*>(cookie->data);
            const auto keycode = quint32(raw->detail);
            const Time time = raw->time;
            const unsigned long serial = cookie->serial;
            XFreeEventData(m_display, cookie);
            if (!pressed && !released)
                continue;
            const bool own = m_ownKeys.takeIfOwn({keycode, pressed});
            if (bouncedAway(keycode, pressed, time) && !own)
                continue;
            keys.append({keycode, pressed, own, serial, time});
        }
        return keys;
    }

    // Bounce Keys drops a press of the key let go last that comes within its delay of the release, a
    // key's chatter, and then the release of a key already up. Raw events come before the filter: both
    // are left out here as the server leaves them out, or a chatter would tap the toggle again.
    bool bouncedAway(quint32 keycode, bool pressed, Time time)
    {
        if (!pressed) {
            m_lastRelease = LastRelease{keycode, time};
            return m_bounced.remove(keycode);
        }
        // The server's controls are asked for only when the press could be a bounce.
        if (!m_lastRelease || m_lastRelease->keycode != keycode)
            return false;
        const int delayMs = X11KeyFilters::read(m_display).bounceKeysDelayMs;
        if (delayMs <= 0 || time - m_lastRelease->time >= Time(delayMs))
            return false;
        m_bounced.insert(keycode);
        return true;
    }

    // A held key that the server has up, with no release of it among `keys` from before the server's
    // answer, lost its release (withheld during a grab, or taken for one of our own): it is let go before
    // `keys` are handled. Everything the server sent before its answer has arrived with it, and is added
    // to `keys`; an event's serial tells whether the server made it before answering.
    // With Slow Keys the server counts a press only once its delay has passed, and not at all when another
    // key was pressed meanwhile, though the user holds both: up then tells of a release only for a key the
    // server has had down since its press.
    void releaseKeysTheServerHasUp(QList<RawKey>& keys)
    {
        const bool pressesHeldBack = X11KeyFilters::read(m_display).slowKeysDelayMs > 0;
        const unsigned long asked = NextRequest(m_display);
        KeyMap down = {};
        XQueryKeymap(m_display, down);
        keys.append(takeKeyEvents(QueuedAlready));
        const auto releaseComes = [&](quint32 keycode) {
            return std::any_of(keys.cbegin(), keys.cend(), [&](const RawKey& key) {
                return key.keycode == keycode && !key.pressed && !key.own && key.serial < asked;
            });
        };
        QList<quint32> stuck;
        for (auto held = m_heldKeys.begin(); held != m_heldKeys.end(); ++held) {
            if (isDown(down, held.key()))
                held.value() = true;
            else if ((held.value() || !pressesHeldBack) && !releaseComes(held.key()))
                stuck.append(held.key());
        }
        for (const quint32 keycode : stuck) {
            if (!m_display)
                return;
            report(keycode, false);
        }
    }

    void report(quint32 keycode, bool pressed)
    {
        // Modifier keys sit at the same place in every layout group, so group 0 names them.
        const KeyRole role = roleOf(XkbKeycodeToKeysym(m_display, KeyCode(keycode), 0, 0));
        if (isHeldModifier(role)) {
            if (pressed)
                m_heldKeys.insert(keycode, false);
            else
                m_heldKeys.remove(keycode);
            if (m_heldKeys.isEmpty())
                m_heldCheck.stop();
            else if (!m_heldCheck.isActive())
                m_heldCheck.start();
        }
        emit keyChanged(keycode, role, pressed);
    }

    // The paste's keys reached the server before this round trip returns, and so reach this connection
    // before its reply: all of them are read here, while they are still known as ours.
    void catchUp()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        readEvents();
    }

    OwnKeyEvents& m_ownKeys;
    Display* m_display = nullptr;
    int m_opcode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The modifier keys reported down and not up since, each with whether the server has had it down since.
    QHash<quint32, bool> m_heldKeys;
    QTimer m_heldCheck;
    // In the order pressed.
    QList<WaitingPress> m_waitingPresses;
    QTimer m_acceptCheck;
    mutable std::optional<PermissionReading> m_reading;
    struct LastRelease {
        quint32 keycode = 0;
        Time time = 0; // the server's, in milliseconds
    };
    std::optional<LastRelease> m_lastRelease;
    // Keys whose last press Bounce Keys dropped.
    QSet<quint32> m_bounced;
};

} // namespace

std::unique_ptr<HotkeySource> HotkeySource::createX11(OwnKeyEvents& ownKeys)
{
    return std::make_unique<X11HotkeySource>(ownKeys);
}
