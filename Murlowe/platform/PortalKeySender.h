#pragma once

#include "Murlowe/platform/DesktopPortal.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The keys of one remote-desktop session. The portal carries out calls in flight together on worker threads,
// so the desktop may get them in any order: each modifier goes out only once the portal has answered the call
// before it. A key that repeats cannot wait so for its release (a Wayland client repeats a held key by itself
// after its delay, however slow the portal is), so its press and release go out together, and its release
// once more after the press is answered, for a desktop that got them the wrong way round and dropped the
// first release. It knows which keys are down; when a call fails, or the session is to end, it lets go of
// them before the session is closed. A new session's keyboard is woken with a lone Shift first. Main thread.
class PortalKeySender final : public QObject {
public:
    // How long the desktop's backend may take to answer the request that shows it has caught up with the
    // keys (whenKeysUp): as long as the bus waits for any answer.
    static constexpr int kCatchUpLimitMs = 25'000;

    PortalKeySender(const DesktopPortal& portal, const QString& sessionPath,
                    std::function<void(const QString& error)> failed);

    // Queues evdev `keycodes`, pressed in this order and released in reverse; `done` runs once the desktop
    // has answered every call of the chord, told whether it carried out all of them, or once they are given
    // up (told false). `mayGo`, where given, runs right before each press of the chord goes out, each having
    // waited for the answer to the call before it: where it says no, no further key of the chord is pressed,
    // the keys already down come up, and `done` is told false.
    void pressChord(const std::vector<int>& keycodes, std::function<void(bool answered)> done = {},
                    std::function<bool()> mayGo = {});

    // `keysUp` runs once no key sent so far can still be down in a window: every release has been answered
    // (or the session has ended), and then the desktop's backend has answered a request sent after them. The
    // portal answers a key call as soon as it has handed it on to its backend, which may not have passed it
    // on to the compositor yet; a new session asked for on the same interface is answered by that backend
    // only after the calls before it. After kCatchUpLimitMs without that answer it runs all the same.
    void whenKeysUp(std::function<void()> keysUp);
    // Those waiting for the keys to be up are not told any more, nor is the backend asked for them: whoever
    // asked is gone.
    void forgetKeysUpWaiters();

    // The desktop closed the session, and let go of its keys with it: nothing more is sent.
    void forgetKeys();
    // Sends no more presses, lets go of the keys down once the calls in flight are answered, then closes the
    // session and deletes itself, once whoever waits for the keys to be up has been told. The failure
    // callback is not called any more.
    void windDown();

private:
    struct Stroke {
        int keycode = 0;
        bool pressed = false;
        // Sent right after the stroke before it, without waiting for its answer.
        bool withPrevious = false;
        std::function<void(bool answered)> done; // on the chord's last stroke
        // Shared by the strokes of one chord: whether each call so far was carried out.
        std::shared_ptr<bool> answered;
        std::function<bool()> mayGo; // on each press of the chord
    };

    void sendNext();
    void send(const Stroke& stroke);
    // `letsGo`: a release sent while its key was known to be down, so that its success means the key is up;
    // one sent with the press still unanswered may have come first and been dropped.
    void answered(const Stroke& stroke, bool letsGo, const QString& error);
    void giveUpQueue();
    // The chord at the front goes no further: its keys down come up, and it is told false.
    void abandonFirstChord();
    bool isDown(int keycode) const;
    bool keysSettled() const;
    // Asks the backend to show it has caught up, once the keys are settled and someone waits for that.
    void catchUp();
    void caughtUp();

    DesktopPortal m_portal;
    QString m_sessionPath;
    std::function<void(const QString& error)> m_failed;
    std::deque<Stroke> m_queue;
    std::vector<int> m_keysDown;
    int m_inFlight = 0;
    bool m_windingDown = false;
    bool m_sessionGone = false;
    bool m_closed = false;
    std::vector<std::function<void()>> m_waitingForKeysUp;
    // The request that shows the backend caught up, with those it will tell; owned while it is open.
    std::unique_ptr<QObject> m_catchUp;
    std::vector<std::function<void()>> m_catchingUp;
};
