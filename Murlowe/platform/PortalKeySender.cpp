#include "Murlowe/platform/PortalKeySender.h"

#include <QDBusObjectPath>
#include <algorithm>
#include <linux/input-event-codes.h>

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
}

PortalKeySender::PortalKeySender(const DesktopPortal& portal, const QString& sessionPath,
                                 std::function<void(const QString& error)> failed)
    : m_portal(portal), m_sessionPath(sessionPath), m_failed(std::move(failed))
{
    // The keyboard a desktop makes for a new session may drop the first key it is given (GNOME 43's
    // mutter does, the Ctrl+V of the first paste with it): a lone Shift, which types nothing, goes
    // first.
    pressChord({KEY_LEFTSHIFT});
}

void PortalKeySender::pressChord(const std::vector<int>& keycodes, std::function<void(bool answered)> done)
{
    if (m_windingDown || m_sessionGone || keycodes.empty()) {
        if (done)
            done(false);
        return;
    }
    const auto answered = std::make_shared<bool>(true);
    for (const int keycode : keycodes)
        m_queue.push_back({keycode, true, {}, answered});
    for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode)
        m_queue.push_back({*keycode, false, {}, answered});
    m_queue.back().done = std::move(done);
    sendNext();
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
    if (m_inFlight)
        return;
    // Winding down, the keys down come up one by one, last pressed first, once the call in flight
    // is answered: a press it carried counts too.
    if (m_queue.empty() && m_windingDown) {
        if (m_sessionGone || m_keysDown.empty()) {
            m_portal.closeSession(m_sessionPath);
            deleteLater();
            return;
        }
        m_queue.push_back({m_keysDown.back(), false, {}, {}});
    }
    if (m_queue.empty())
        return;
    const Stroke stroke = m_queue.front();
    m_queue.pop_front();
    m_inFlight = true;
    m_portal.call(kInterface, QStringLiteral("NotifyKeyboardKeycode"),
                  {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariantMap(), stroke.keycode,
                   uint(stroke.pressed ? 1 : 0)},
                  this, [this, stroke](const QString& error) { answered(stroke, error); });
}

void PortalKeySender::answered(const Stroke& stroke, const QString& error)
{
    m_inFlight = false;
    if (error.isEmpty() && !m_sessionGone) {
        if (stroke.pressed)
            m_keysDown.push_back(stroke.keycode);
        else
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
    if (!error.isEmpty())
        std::erase(m_keysDown, stroke.keycode);
    sendNext();
}

void PortalKeySender::giveUpQueue()
{
    for (const Stroke& stroke : std::exchange(m_queue, {}))
        if (stroke.done)
            stroke.done(false);
}
