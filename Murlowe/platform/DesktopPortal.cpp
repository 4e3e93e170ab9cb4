/*
 * Sends calls to the xdg-desktop-portal service over D-Bus and hands the answers to callbacks. A
 * portal request replies at once with the path of a request object, and its real outcome comes
 * later as a Response signal there; request predicts that path, subscribes, makes the call and
 * passes the outcome on one time. createSession is such a request whose results name a session,
 * which can then be watched and closed. Plain calls take their answer from the D-Bus reply itself.
 * What waits for an answer belongs to the caller's context, so destroying the context drops the
 * callbacks.
 */
#include "Murlowe/platform/DesktopPortal.h"

#include "Murlowe/platform/DesktopIntegration.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <atomic>

const QString DesktopPortal::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPortal::kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Fields go out in the order operator>> reads them back. The two have to change together, and the
// D-Bus signature of the structure changes with them.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

QString describe(const QDBusError& error)
{
    return error.name() + QStringLiteral(": ") + error.message();
}

// QtDBus leaves a structure or map nested in a variant undecoded, as a QDBusArgument that the
// receiver has to cast.
bool isBusArgument(const QVariant& value)
{
    return value.userType() == qMetaTypeId<QDBusArgument>();
}

// A map straight off the bus is decoded, one that is a QVariantMap already is taken as it is, and
// a value that is no map gives an empty one.
QVariantMap vardictIn(const QVariant& value)
{
    if (isBusArgument(value))
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// `finished` runs on `context`'s thread once the reply is in, never during this call: a call made
// without a bus connection has failed already and no watcher would report it.
void whenFinished(const QDBusPendingCall& call, QObject* context,
                  std::function<void(const QDBusPendingCall& finished)> finished)
{
    // The queued lambda carries its own copy of the call. It is dropped unrun if `context` is
    // destroyed before the event loop gets to it.
    if (call.isFinished()) {
        QMetaObject::invokeMethod(
            context, [call, finished = std::move(finished)] { finished(call); }, Qt::QueuedConnection);
        return;
    }
    // A child of `context`, so it is destroyed with it and reports nothing afterwards.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, finished = std::move(finished)] {
                         // Deleted later rather than at once, because the watcher is itself the
                         // finished call that `finished` reads.
                         watcher->deleteLater();
                         finished(*watcher);
                     });
}

// One portal call waiting for its Response. Closed on the portal's side if it is dropped unanswered.
class PendingRequest final : public QObject {
    Q_OBJECT
public:
    PendingRequest(const QDBusConnection& bus, DesktopPortal::Answered answered, QObject* parent)
        : QObject(parent), m_bus(bus), m_answered(std::move(answered))
    {
    }

    ~PendingRequest() override
    {
        // finish clears the path, so a request that was answered or has failed sends no Close.
        if (m_path.isEmpty())
            return;
        stopListening();
        m_bus.send(QDBusMessage::createMethodCall(DesktopPortal::kService, m_path, kRequestInterface,
                                                  QStringLiteral("Close")));
    }

    // Portals before 0.9 return a handle of their own making; the answer then comes there.
    void listen(const QString& path)
    {
        // When the call's reply names the predicted path, the subscription stays as it is, without
        // a gap in which the Response could be missed.
        if (path == m_path)
            return;
        stopListening();
        m_path = path;
        // QtDBus hands bus signals only to slots named by their signature.
        m_bus.connect(DesktopPortal::kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                      SLOT(respond(QDBusMessage)));
    }

    // Goes through finish as respond does, so a failed call is reported one time as well.
    void fail(const QString& error) { finish({DesktopPortal::Response::failed, {}, error}); }

public slots:
    void respond(const QDBusMessage& message)
    {
        // A Response carries a code and a map of results. One with fewer arguments is ignored, and
        // the request goes on waiting.
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2)
            return;
        DesktopPortal::Answer answer;
        // The results are passed on whichever code came; codes from 2 up count as ended.
        switch (arguments.at(0).toUInt()) {
        case 0:
            answer.response = DesktopPortal::Response::success;
            break;
        case 1:
            answer.response = DesktopPortal::Response::cancelled;
            break;
        default:
            answer.response = DesktopPortal::Response::ended;
            break;
        }
        answer.results = vardictIn(arguments.at(1));
        finish(answer);
    }

private:
    // Leaves m_path set, since the destructor still needs it for Close; listen and finish replace
    // or clear it themselves. The arguments must match those of the connect call, or the
    // subscription would stay.
    void stopListening()
    {
        if (!m_path.isEmpty())
            m_bus.disconnect(DesktopPortal::kService, m_path, kRequestInterface, QStringLiteral("Response"),
                             this, SLOT(respond(QDBusMessage)));
    }

    void finish(const DesktopPortal::Answer& answer)
    {
        // An empty callback means that the answer has been given. An error reply or a second
        // Response may still come before deleteLater takes effect, and ends here.
        if (!m_answered)
            return;
        stopListening();
        m_path.clear();
        // The answer may end the owner of this request, and with it this object.
        const DesktopPortal::Answered answered = std::move(m_answered);
        // A moved-from std::function may still hold something, so it is emptied explicitly for the
        // check above.
        m_answered = nullptr;
        // Scheduled before the callback runs, because no member may be touched after it.
        deleteLater();
        answered(answer);
    }

    QDBusConnection m_bus;
    // The request object listened to; empty before listen and after finish.
    QString m_path;
    DesktopPortal::Answered m_answered;
};

// Turns a bus signal into a call of a std::function, because QtDBus delivers signals to a slot of
// a QObject. As a child of the watching context it ends the subscription when that context is
// destroyed.
class SignalRelay final : public QObject {
    Q_OBJECT
public:
    SignalRelay(std::function<void(const QVariantList&)> received, QObject* parent)
        : QObject(parent), m_received(std::move(received))
    {
    }

public slots:
    void deliver(const QDBusMessage& message) { m_received(message.arguments()); }

private:
    std::function<void(const QVariantList&)> m_received;
};

} // namespace

DesktopPortal::DesktopPortal(const QDBusConnection& bus) : m_bus(std::make_shared<QDBusConnection>(bus))
{
    // Runs once per process, however many portals are made. QtDBus needs both types registered
    // before it can send a PortalShortcut, or a list of them, held in a QVariant.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
    registerApplication();
}

void DesktopPortal::registerApplication()
{
    // The file name without its suffix: murlowe.desktop has 15 characters, 8 are cut off and
    // murlowe remains. Taking it from DesktopIntegration keeps the id in step with the entry's
    // name.
    const QString appId = DesktopIntegration::desktopFileName.chopped(QLatin1String(".desktop").size());
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    message << appId << QVariantMap();
    // Only the first registration on a connection counts, and it must come before any portal call on
    // it: each portal object registers before its own first call, and the portal refuses the others.
    // A portal older than the registry refuses them all, and goes by the process instead.
    m_bus->send(message);
}

// `answered` gets either a version with an empty error, or no version and the reason.
void DesktopPortal::readVersion(
    const QString& interface, QObject* context,
    std::function<void(std::optional<uint> version, const QString& error)> answered)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    whenFinished(m_bus->asyncCall(get), context,
                 [answered = std::move(answered)](const QDBusPendingCall& call) {
                     const QDBusPendingReply<QDBusVariant> reply = call;
                     if (reply.isError()) {
                         answered(std::nullopt, describe(reply.error()));
                         return;
                     }
                     bool isNumber = false;
                     // The property comes wrapped in a D-Bus variant, so it is unwrapped before
                     // the number is read.
                     const uint version = reply.value().variant().toUInt(&isNumber);
                     if (!isNumber) {
                         answered(std::nullopt, QStringLiteral("the version is not a number"));
                         return;
                     }
                     answered(version, {});
                 });
}

// Two replies are awaited: the method's own, which gives the request's path or an error, and the
// Response, which gives the outcome. `options` is sent as the last argument, so `arguments` holds
// just those before it.
void DesktopPortal::request(const QString& interface, const QString& method, const QVariantList& arguments,
                            QVariantMap options, QObject* context, Answered answered)
{
    const QString token = newToken();
    // The portal builds the request's path from this token, which lets handlePath name it
    // beforehand. A handle_token set by the caller is overwritten.
    options.insert(QStringLiteral("handle_token"), token);
    // Owned by `context`: if that is destroyed while the request waits, the request is closed on
    // the portal's side and `answered` does not run.
    auto* pending = new PendingRequest(*m_bus, std::move(answered), context);
    // Listening before calling: the answer may come before the call's own reply.
    pending->listen(handlePath(QStringLiteral("request"), token));
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments + QVariantList{options});
    // With `pending` as the context, the lambda cannot run on a request already deleted, as may
    // happen when the Response overtakes this reply.
    whenFinished(m_bus->asyncCall(message), pending, [pending](const QDBusPendingCall& call) {
        const QDBusPendingReply<QDBusObjectPath> reply = call;
        if (reply.isError())
            pending->fail(describe(reply.error()));
        else
            pending->listen(reply.value().path());
    });
}

// For methods whose D-Bus reply is the whole answer. `answered` gets an empty string on success.
void DesktopPortal::call(const QString& interface, const QString& method, const QVariantList& arguments,
                         QObject* context, std::function<void(const QString& error)> answered)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    // Without a context or a callback there is nobody to tell, so the call is sent and an error
    // goes unreported.
    if (!context || !answered) {
        m_bus->send(message);
        return;
    }
    whenFinished(m_bus->asyncCall(message), context,
                 [answered = std::move(answered)](const QDBusPendingCall& call) {
                     answered(call.isError() ? describe(call.error()) : QString());
                 });
}

QString DesktopPortal::newToken()
{
    // The atomic count keeps the tokens of this process apart, across threads too, and the 64
    // random bits make a clash with another process unlikely. The token has just letters, digits
    // and underscores, which a D-Bus path element may hold.
    static std::atomic<quint32> serial{0};
    return QStringLiteral("murlowe_%1_%2").arg(++serial).arg(QRandomGenerator::system()->generate64());
}

void DesktopPortal::createSession(
    const QString& interface, QObject* context,
    std::function<void(const Answer& answer, const QString& sessionPath)> created)
{
    createSession(interface, {}, context, std::move(created));
}

// A session token the caller put in `options` is kept; one that is absent or empty is made here.
// It names the session, while the handle_token that request adds names the request.
void DesktopPortal::createSession(
    const QString& interface, QVariantMap options, QObject* context,
    std::function<void(const Answer& answer, const QString& sessionPath)> created)
{
    const QString tokenKey = QStringLiteral("session_handle_token");
    if (options.value(tokenKey).toString().isEmpty())
        options.insert(tokenKey, newToken());
    // Worked out before the call, as a fallback for a portal whose results name no session.
    const QString expectedPath = handlePath(QStringLiteral("session"), options.value(tokenKey).toString());
    request(interface, QStringLiteral("CreateSession"), {}, options, context,
            [expectedPath, created = std::move(created)](const Answer& answer) {
                // After a cancel or an error the callback gets an empty path, which the
                // closeSession without a callback ignores.
                if (answer.response != Response::success) {
                    created(answer, {});
                    return;
                }
                // A string in every portal so far, though it names an object.
                const QVariant handle = answer.results.value(QStringLiteral("session_handle"));
                QString path = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                   ? handle.value<QDBusObjectPath>().path()
                                   : handle.toString();
                created(answer, path.isEmpty() ? expectedPath : path);
            });
}

// The signal's arguments are dropped: the callback learns that the session was closed, not why.
void DesktopPortal::watchClosed(const QString& sessionPath, QObject* context, std::function<void()> closed)
{
    watch(sessionPath, kSessionInterface, QStringLiteral("Closed"), context,
          [closed = std::move(closed)](const QVariantList&) { closed(); });
}

// Each call makes a relay of its own, so watching the same signal twice delivers it twice. The
// subscription lasts as long as `context`, which owns the relay.
void DesktopPortal::watch(const QString& path, const QString& interface, const QString& signal,
                          QObject* context, std::function<void(const QVariantList& arguments)> received)
{
    auto* relay = new SignalRelay(std::move(received), context);
    m_bus->connect(kService, path, interface, signal, relay, SLOT(deliver(QDBusMessage)));
}

void DesktopPortal::closeSession(const QString& sessionPath)
{
    if (sessionPath.isEmpty())
        return;
    m_bus->send(
        QDBusMessage::createMethodCall(kService, sessionPath, kSessionInterface, QStringLiteral("Close")));
}

// For a caller whose next step has to wait for the reply to Close. An error reply runs `closed`
// too, so a session that is already gone does not hold the caller up.
void DesktopPortal::closeSession(const QString& sessionPath, QObject* context, std::function<void()> closed)
{
    const QDBusMessage close =
        QDBusMessage::createMethodCall(kService, sessionPath, kSessionInterface, QStringLiteral("Close"));
    whenFinished(m_bus->asyncCall(close), context,
                 [closed = std::move(closed)](const QDBusPendingCall&) { closed(); });
}

// Accepts the list undecoded, as it comes nested in a portal's answer, or decoded already. A value
// of another type gives an empty list.
QList<PortalShortcut> DesktopPortal::shortcutsIn(const QVariant& value)
{
    if (isBusArgument(value))
        return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
    return value.value<QList<PortalShortcut>>();
}

// A wrong prediction is made good by the callers: request moves to the path the reply names, and
// createSession prefers the one in the results.
QString DesktopPortal::handlePath(const QString& kind, const QString& token) const
{
    // The caller's unique name without its ':' and with '.' as '_', as the portal builds it.
    QString sender = m_bus->baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    // For the sender :1.42, the kind "request" and the token murlowe_1_7 this is
    // /org/freedesktop/portal/desktop/request/1_42/murlowe_1_7.
    return kPath + u'/' + kind + u'/' + sender + u'/' + token;
}

#include "DesktopPortal.moc"
