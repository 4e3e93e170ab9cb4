/*
 * Types through the desktop portal's RemoteDesktop interface, in a session that start() opens and
 * that every key call names. The portal answers asynchronously; each step sends its call, then
 * runs the event loop until the callback has filled an optional or the time is up. start() must
 * have succeeded before press() or release(), and a false result leaves its reason in m_why.
 */
#include "tests/support/wayland/PortalKeyboard.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTest>
#include <optional>

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint kKeyboardDevice = 1;
} // namespace

PortalKeyboard::PortalKeyboard() : m_portal(QDBusConnection::sessionBus()) {}

bool PortalKeyboard::start(int timeoutMs)
{
    std::optional<DesktopPortal::Answer> created;
    m_portal.createSession(kInterface, &m_context,
                           [&](const DesktopPortal::Answer& answer, const QString& path) {
                               created = answer;
                               m_sessionPath = path;
                           });
    if (!QTest::qWaitFor([&] { return created.has_value(); }, timeoutMs) || m_sessionPath.isEmpty()) {
        m_why = QStringLiteral("no remote-desktop session: ") +
                (created ? created->error : QStringLiteral("no answer"));
        return false;
    }
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_sessionPath));
    // The order is the portal's: devices are selected before the session starts, and && skips
    // Start when the selection failed. Each step gets the full timeout, so start() can take up to
    // three times timeoutMs.
    return request(QStringLiteral("SelectDevices"), {session}, {{QStringLiteral("types"), kKeyboardDevice}},
                   timeoutMs) &&
           request(QStringLiteral("Start"), {session, QString()}, {}, timeoutMs);
}

bool PortalKeyboard::press(std::initializer_list<int> keycodes, int timeoutMs)
{
    // Stops at the first failure, leaving the keys before it pressed.
    for (const int keycode : keycodes)
        if (!key(keycode, true, timeoutMs))
            return false;
    return true;
}

bool PortalKeyboard::release(std::initializer_list<int> keycodes, int timeoutMs)
{
    // Goes backwards, so the list given to press() fits here too: {29, 47} goes down as 29, 47 and
    // comes up as 47, 29, the modifier last.
    for (auto keycode = std::rbegin(keycodes); keycode != std::rend(keycodes); ++keycode)
        if (!key(*keycode, false, timeoutMs))
            return false;
    return true;
}

bool PortalKeyboard::request(const QString& method, const QVariantList& arguments, const QVariantMap& options,
                             int timeoutMs)
{
    std::optional<DesktopPortal::Answer> answered;
    m_portal.request(kInterface, method, arguments, options, &m_context,
                     [&](const DesktopPortal::Answer& answer) { answered = answer; });
    // An answer alone is not enough: a request the user refuses is answered too, with a response
    // other than success.
    if (!QTest::qWaitFor([&] { return answered.has_value(); }, timeoutMs) ||
        answered->response != DesktopPortal::Response::success) {
        m_why =
            method + QStringLiteral(" not done ") + (answered ? answered->error : QStringLiteral("in time"));
        return false;
    }
    return true;
}

bool PortalKeyboard::key(int keycode, bool pressed, int timeoutMs)
{
    // Three outcomes: no value while no reply has come, an empty string once the call was
    // accepted, and otherwise the error text.
    std::optional<QString> error;
    m_portal.call(
        kInterface, QStringLiteral("NotifyKeyboardKeycode"),
        {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariantMap(), keycode, uint(pressed)},
        &m_context, [&](const QString& failure) { error = failure; });
    if (!QTest::qWaitFor([&] { return error.has_value(); }, timeoutMs) || !error->isEmpty()) {
        m_why = QStringLiteral("key %1 not sent: %2")
                    .arg(keycode)
                    .arg(error.value_or(QStringLiteral("no answer")));
        return false;
    }
    return true;
}
