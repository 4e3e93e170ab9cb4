#pragma once

#include "Murlowe/platform/DesktopPortal.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The keys of one remote-desktop session, sent one call at a time: each NotifyKeyboardKeycode only once
// the portal has answered the one before, since the portal carries out calls in flight together on
// worker threads and the desktop would get them in any order. It knows which keys are down; when a
// call fails, or the session is to end, it lets go of them before the session is closed. A new
// session's keyboard is woken with a lone Shift first. Main thread.
class PortalKeySender final : public QObject {
public:
    PortalKeySender(const DesktopPortal& portal, const QString& sessionPath,
                    std::function<void(const QString& error)> failed);

    // Queues evdev `keycodes`, pressed in this order and released in reverse; `done` runs once the
    // last of them is up, told whether the portal carried out every call of the chord, or once they
    // are given up (told false).
    void pressChord(const std::vector<int>& keycodes, std::function<void(bool answered)> done = {});

    // The desktop closed the session, and let go of its keys with it: nothing more is sent.
    void forgetKeys();
    // Sends no more presses, lets go of the keys down once the call in flight is answered, then closes
    // the session and deletes itself. The failure callback is not called any more.
    void windDown();

private:
    struct Stroke {
        int keycode = 0;
        bool pressed = false;
        std::function<void(bool answered)> done; // on the chord's last stroke
        // Shared by the strokes of one chord: whether each call so far was carried out.
        std::shared_ptr<bool> answered;
    };

    void sendNext();
    void answered(const Stroke& stroke, const QString& error);
    void giveUpQueue();

    DesktopPortal m_portal;
    QString m_sessionPath;
    std::function<void(const QString& error)> m_failed;
    std::deque<Stroke> m_queue;
    std::vector<int> m_keysDown;
    bool m_inFlight = false;
    bool m_windingDown = false;
    bool m_sessionGone = false;
};
