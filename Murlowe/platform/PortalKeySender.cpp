#include "Murlowe/platform/PortalKeySender.h"

#include "Murlowe/platform/EvdevKeys.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDBusObjectPath>
#include <QTimer>
#include <algorithm>
#include <linux/input-event-codes.h>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

// Keymaps let modifiers alone not repeat: they may wait for the portal's answers while held.
bool repeats(int keycode)
{
    return !EvdevKeys::isModifier(keycode);
}

} // namespace

PortalKeySender::PortalKeySender(const DesktopPortal& portal, const QString& sessionPath,
                                 std::function<void(const QString& error)> failed)
    : m_portal(portal), m_sessionPath(sessionPath), m_failed(std::move(failed))
{
    // The keyboard a desktop makes for a new session may drop the first key it is given (GNOME 43's mutter
    // does, the Ctrl+V of the first paste with it): a lone Shift, which types nothing, goes first.
    pressChord({KEY_LEFTSHIFT});
}

void PortalKeySender::pressChord(const std::vector<int>& keycodes, std::function<void(bool answered)> done,
                                 std::function<bool()> mayGo)
{
    if (m_windingDown || m_sessionGone || keycodes.empty()) {
        if (done)
            done(false);
        return;
    }
    const auto answered = std::make_shared<bool>(true);
    for (const int keycode : keycodes) {
        m_queue.push_back({keycode, true, false, {}, answered, mayGo});
        if (repeats(keycode)) {
            m_queue.push_back({keycode, false, true, {}, answered, {}});
            m_queue.push_back({keycode, false, false, {}, answered, {}});
        }
    }
    for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode)
        if (!repeats(*keycode))
            m_queue.push_back({*keycode, false, false, {}, answered, {}});
    m_queue.back().done = std::move(done);
    sendNext();
}

void PortalKeySender::whenKeysUp(std::function<void()> keysUp)
{
    // Closed and caught up already: nothing of ours is down any more.
    if (m_closed && !m_catchUp) {
        keysUp();
        return;
    }
    m_waitingForKeysUp.push_back(std::move(keysUp));
    catchUp();
}

void PortalKeySender::forgetKeysUpWaiters()
{
    m_waitingForKeysUp.clear();
    m_catchingUp.clear();
    m_catchUp.reset();
}

void PortalKeySender::forgetKeys()
{
    m_sessionGone = true;
    m_keysDown.clear();
    giveUpQueue();
}

void PortalKeySender::windDown()
{
    m_failed = nullptr;
    if (m_windingDown)
        return;
    m_windingDown = true;
    giveUpQueue();
    sendNext();
}

void PortalKeySender::sendNext()
{
    if (m_inFlight > 0)
        return;
    // Winding down, the keys down come up one by one, last pressed first, once the calls in flight are
    // answered: a press they carried counts too.
    if (m_queue.empty() && m_windingDown) {
        if (m_sessionGone || m_keysDown.empty()) {
            if (!std::exchange(m_closed, true))
                m_portal.closeSession(m_sessionPath);
            catchUp();
            if (!m_catchUp)
                deleteLater();
            return;
        }
        m_queue.push_back({m_keysDown.back(), false, false, {}, {}, {}});
    }
    if (m_queue.empty()) {
        catchUp();
        return;
    }
    const Stroke& next = m_queue.front();
    if (next.pressed && next.mayGo && !next.mayGo()) {
        abandonFirstChord();
        sendNext();
        return;
    }
    do {
        const Stroke stroke = m_queue.front();
        m_queue.pop_front();
        send(stroke);
    } while (!m_queue.empty() && m_queue.front().withPrevious);
}

void PortalKeySender::send(const Stroke& stroke)
{
    ++m_inFlight;
    const bool letsGo = !stroke.pressed && isDown(stroke.keycode);
    m_portal.call(kInterface, QStringLiteral("NotifyKeyboardKeycode"),
                  {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariantMap(), stroke.keycode,
                   uint(stroke.pressed ? 1 : 0)},
                  this, [this, stroke, letsGo](const QString& error) { answered(stroke, letsGo, error); });
}

void PortalKeySender::answered(const Stroke& stroke, bool letsGo, const QString& error)
{
    --m_inFlight;
    if (error.isEmpty() && !m_sessionGone) {
        if (stroke.pressed && !isDown(stroke.keycode))
            m_keysDown.push_back(stroke.keycode);
        else if (letsGo)
            std::erase(m_keysDown, stroke.keycode);
    }
    if (stroke.answered && (!error.isEmpty() || m_sessionGone))
        *stroke.answered = false;
    if (stroke.done)
        stroke.done(stroke.answered && *stroke.answered);
    if (!error.isEmpty() && !m_windingDown) {
        // The keys down come up, a key whose release failed among them, and the session ends.
        const auto failed = std::exchange(m_failed, nullptr);
        windDown();
        if (failed)
            failed(error);
        return;
    }
    // Where letting go fails as well, the session's end lets go of what is left.
    if (!error.isEmpty() && (stroke.pressed || letsGo))
        std::erase(m_keysDown, stroke.keycode);
    sendNext();
}

void PortalKeySender::giveUpQueue()
{
    for (const Stroke& stroke : std::exchange(m_queue, {}))
        if (stroke.done)
            stroke.done(false);
}

void PortalKeySender::abandonFirstChord()
{
    const std::shared_ptr<bool> chord = m_queue.front().answered;
    *chord = false;
    std::function<void(bool answered)> done;
    std::deque<Stroke> releases;
    while (!m_queue.empty() && m_queue.front().answered == chord) {
        Stroke stroke = std::move(m_queue.front());
        m_queue.pop_front();
        if (stroke.done)
            done = std::move(stroke.done);
        const bool released = std::ranges::any_of(
            releases, [&stroke](const Stroke& release) { return release.keycode == stroke.keycode; });
        if (!stroke.pressed && isDown(stroke.keycode) && !released)
            releases.push_back({stroke.keycode, false, false, {}, chord, {}});
    }
    if (releases.empty()) {
        if (done)
            done(false);
        return;
    }
    releases.back().done = std::move(done);
    m_queue.insert(m_queue.begin(), releases.begin(), releases.end());
}

bool PortalKeySender::isDown(int keycode) const
{
    return std::ranges::find(m_keysDown, keycode) != m_keysDown.end();
}

bool PortalKeySender::keysSettled() const
{
    return m_inFlight == 0 && m_queue.empty() && (m_keysDown.empty() || m_sessionGone || m_closed);
}

void PortalKeySender::catchUp()
{
    if (m_catchUp || m_waitingForKeysUp.empty() || !keysSettled())
        return;
    m_catchingUp = std::exchange(m_waitingForKeysUp, {});
    m_catchUp = std::make_unique<QObject>();
    // Whichever comes first, the answer or the time limit, ends this request.
    const auto ends = [this, request = m_catchUp.get()](bool answered) {
        if (m_catchUp.get() != request)
            return;
        if (!answered)
            SystemLog::warning(
                QStringLiteral("Murlowe: RemoteDesktop portal: the desktop did not show within "
                               "%1 s that it passed the keys on")
                    .arg(kCatchUpLimitMs / 1000));
        caughtUp();
    };
    QTimer::singleShot(kCatchUpLimitMs, m_catchUp.get(), [ends] { ends(false); });
    m_portal.createSession(kInterface, m_catchUp.get(),
                           [this, ends](const DesktopPortal::Answer&, const QString& sessionPath) {
                               m_portal.closeSession(sessionPath);
                               ends(true);
                           });
}

void PortalKeySender::caughtUp()
{
    // This may run inside the request's own answer.
    m_catchUp.release()->deleteLater();
    for (const auto& keysUp : std::exchange(m_catchingUp, {}))
        keysUp();
    catchUp();
    if (m_closed && !m_catchUp)
        deleteLater();
}
