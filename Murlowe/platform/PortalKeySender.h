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
    PortalKeySender(const DesktopPortal& portal, const QString& sessionPath,
                    std::function<void(const QString& error)> failed);

    // Queues evdev `keycodes`, pressed in this order and released in reverse; `done` runs once the desktop
    // has answered every call of the chord, told whether it carried out all of them, or once they are given
    // up (told false). `mayGo`, where given, runs right before each press of the chord goes out, each having
    // waited for the answer to the call before it: where it says no, no further key of the chord is pressed,
    // the keys already down come up, and `done` is told false.
    void pressChord(const std::vector<int>& keycodes, std::function<void(bool answered)> done = {},
                    std::function<bool()> mayGo = {});

    // The desktop closed the session, and let go of its keys with it: nothing more is sent.
    void forgetKeys();
    // Sends no more presses, lets go of the keys down once the calls in flight are answered, then closes the
    // session and deletes itself. The failure callback is not called any more.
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

    DesktopPortal m_portal;
    QString m_sessionPath;
    std::function<void(const QString& error)> m_failed;
    std::deque<Stroke> m_queue;
    std::vector<int> m_keysDown;
    int m_inFlight = 0;
    bool m_windingDown = false;
    bool m_sessionGone = false;
};
