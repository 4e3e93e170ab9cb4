#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QDBusArgument;
class QDBusConnection;
class QDBusMessage;

// A shortcut as the GlobalShortcuts portal lists it (`a(sa{sv})` on the bus): its id and its
// properties ("description", "preferred_trigger" going in; "trigger_description" coming back).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The conversation with the desktop portal (org.freedesktop.portal.Desktop) on one bus. Calls that
// involve the user return a Request object at once and answer later in its Response signal; the
// signal is listened for before the call, on the path the portal builds from our unique name and the
// handle token we pass. Nothing here waits: every answer comes back through a callback on the thread
// of the `context` it was asked with, and none after that context is gone (a request still open is
// closed then, which ends its dialog).
class DesktopPortal {
public:
    static const QString kService;
    static const QString kPath;

    enum class Response {
        success,   // 0
        cancelled, // 1: the user said no
        ended,     // 2: the interaction ended some other way
        failed,    // the call itself failed: no such portal or method, an error reply, no reply in time
    };

    struct Answer {
        Response response = Response::failed;
        QVariantMap results;
        QString error; // the bus error, for the log, where the call failed
    };
    using Answered = std::function<void(const Answer& answer)>;

    explicit DesktopPortal(const QDBusConnection& bus);

    // The "version" property of `interface`; none where the portal does not offer the interface or
    // does not answer (the error says why).
    void readVersion(const QString& interface, QObject* context,
                     std::function<void(std::optional<uint> version, const QString& error)> answered);

    // Calls `method` of `interface` whose last argument is the options vardict: `arguments` come first,
    // `options` gain a fresh "handle_token". `answered` runs once, with the Response or the failure.
    void request(const QString& interface, const QString& method, const QVariantList& arguments,
                 QVariantMap options, QObject* context, Answered answered);

    // A call answered directly (no Request). The portal carries out each call on a worker thread of
    // its own: calls in flight together may reach the desktop in any order, so where order matters
    // the next call waits for this one's answer. With a `context`, `answered` runs there once the
    // reply is in, with the bus error, or empty when the call succeeded.
    void call(const QString& interface, const QString& method, const QVariantList& arguments,
              QObject* context = nullptr, std::function<void(const QString& error)> answered = {});

    // Creates a session of `interface` (GlobalShortcuts, RemoteDesktop). `created` runs with the
    // answer and, on success, the session's path.
    void createSession(const QString& interface, QObject* context,
                       std::function<void(const Answer& answer, const QString& sessionPath)> created);
    // The same with `options` of the interface's; a "session_handle_token" among them names the session
    // instead of a fresh token.
    void createSession(const QString& interface, QVariantMap options, QObject* context,
                       std::function<void(const Answer& answer, const QString& sessionPath)> created);
    // Runs `closed` when the desktop closes the session (its Closed signal), until `context` is gone.
    void watchClosed(const QString& sessionPath, QObject* context, std::function<void()> closed);

    // Runs `received` with the arguments of each `signal` of `interface` the portal sends from `path`,
    // until `context` is gone.
    void watch(const QString& path, const QString& interface, const QString& signal, QObject* context,
               std::function<void(const QVariantList& arguments)> received);

    // Asks the portal to close a session; nothing is waited for.
    void closeSession(const QString& sessionPath);
    // The same; `closed` runs on `context` once the portal has answered (or the call failed), when a new
    // session may take the closed one's path.
    void closeSession(const QString& sessionPath, QObject* context, std::function<void()> closed);

    // The shortcuts in a value of type a(sa{sv}) as it arrives inside a vardict or signal.
    static QList<PortalShortcut> shortcutsIn(const QVariant& value);

private:
    // Names this program to the portal by its desktop entry, as unsandboxed programs must for the
    // desktop to tell whose shortcuts and consent these are; otherwise it guesses from the process.
    void registerApplication();
    // A token for a handle ("handle_token", "session_handle_token"): unique in this process and not
    // guessable, as the portal asks.
    static QString newToken();
    QString handlePath(const QString& kind, const QString& token) const;

    // Held through a pointer so that users of this class need not see Qt DBus; its copies share it,
    // as copies of a connection share the one link to the bus anyway.
    std::shared_ptr<QDBusConnection> m_bus;
};
