/*
 * Plays the desktop portal on a D-Bus connection: its shortcuts, its remote keyboard and the
 * dialogs a user would answer. handleMessage() receives the calls to kPath and the paths below it,
 * records them and passes them on by interface and method. Most portal methods reply with a
 * request path first and send the outcome later as a Response signal on that path. Sessions are
 * kept in `m_sessions` under their path and stay there, marked closed, after they end; bindings
 * outlive them in `m_bindings`. Switches let a test hold, reorder or fail answers, and the
 * answerHeld methods let the held ones go.
 */
#include "FakeDesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QTimer>

// One element of a(sa{sv}): a shortcut id and its properties.
struct FakePortalShortcutEntry {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakePortalShortcutEntry)

static QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalShortcutEntry& entry)
{
    // The brackets make the pair one struct on the bus; reading has to open and close it in the
    // same way.
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");
// One bit of the device masks; kAllDevices includes it.
constexpr uint kKeyboard = 1;
constexpr uint kAllDevices = 7;
constexpr int kKeyCallLatencyMs = 50;

// A map nested in a message arrives still marshalled, as a QDBusArgument, and toMap() would give
// an empty map for it. A missing argument ends up as an empty map too.
QVariantMap vardictIn(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// A missing argument gives an empty path, under which no session is found.
QString pathIn(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

const QHash<QString, QString>& modifierNames()
{
    static const QHash<QString, QString> names{{QStringLiteral("CTRL"), QStringLiteral("Ctrl")},
                                               {QStringLiteral("ALT"), QStringLiteral("Alt")},
                                               {QStringLiteral("SHIFT"), QStringLiteral("Shift")},
                                               {QStringLiteral("LOGO"), QStringLiteral("Super")}};
    return names;
}

// "CTRL+ALT+D" as a desktop would show it: "Ctrl+Alt+D".
QString describeTrigger(const QString& trigger)
{
    QStringList parts = trigger.split(u'+');
    // Case does not matter for the modifiers, and a part that is none stays as written: "logo+F5"
    // becomes "Super+F5".
    for (QString& part : parts)
        part = modifierNames().value(part.toUpper(), part);
    return parts.join(u'+');
}

// Looks at the last part only: "CTRL+ALT" ends in ALT and gives true, "CTRL+ALT+D" ends in D and
// gives false. An empty trigger gives false.
bool modifiersAlone(const QString& trigger)
{
    return modifierNames().contains(trigger.section(u'+', -1).toUpper());
}

} // namespace

FakeDesktopPortal::FakeDesktopPortal(const QDBusConnection& bus) : FakeDesktopPortal(bus, Setup{}) {}

FakeDesktopPortal::FakeDesktopPortal(const QDBusConnection& bus, Setup setup)
    : m_setup(setup), m_connection(bus)
{
    // Both types must be known to Qt D-Bus before a list of shortcuts can be read from a message
    // or put into one; the signature comes from the streaming operators above.
    qDBusRegisterMetaType<FakePortalShortcutEntry>();
    qDBusRegisterMetaType<QList<FakePortalShortcutEntry>>();
    if (!m_connection.isConnected()) {
        m_failure =
            QStringLiteral("no bus to offer the portal on: %1").arg(m_connection.lastError().message());
        return;
    }
    // A connection that holds the name already keeps it after this desktop has gone.
    m_tookName = m_connection.interface()->serviceOwner(kService).value() != m_connection.baseService();
    // The object comes before the name, so a program that sees the name appear finds something to
    // call. SubPath brings the session and request paths below kPath here as well, without
    // registering each of them.
    if (!m_connection.registerVirtualObject(kPath, this, QDBusConnection::SubPath) ||
        (m_tookName && !m_connection.registerService(kService)))
        m_failure = QStringLiteral("could not own %1 on the bus").arg(kService);
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    // The name goes before the objects, so callers see the service leave rather than calls fail on
    // a service still there.
    if (m_tookName)
        m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath, QDBusConnection::UnregisterTree);
}

QList<FakeDesktopPortal::Call> FakeDesktopPortal::calls(const QString& method) const
{
    if (method.isEmpty())
        return m_calls;
    QList<Call> matching;
    for (const Call& call : m_calls)
        if (call.method == method)
            matching.append(call);
    return matching;
}

// Answers every dialog now open, in one go; anything but grant counts as a refusal.
void FakeDesktopPortal::answerOpenDialogs(Answer answer)
{
    if (answer == Answer::leaveOpen)
        return;
    // Emptied before the handlers run, so a dialog is answered once, and one opened meanwhile
    // waits for an answer of its own.
    const auto open = std::exchange(m_openDialogs, {});
    for (const auto& answered : open)
        answered(answer == Answer::grant);
}

void FakeDesktopPortal::activate(const QString& shortcutId)
{
    shortcutSignal(shortcutId, QStringLiteral("Activated"));
}

void FakeDesktopPortal::deactivate(const QString& shortcutId)
{
    shortcutSignal(shortcutId, QStringLiteral("Deactivated"));
}

void FakeDesktopPortal::rebind(const QString& shortcutId, const QString& triggerDescription)
{
    // Stored even when no open session has the shortcut: bindAsked() leaves known ids alone, so a
    // later session gets this trigger.
    m_bindings.insert(shortcutId, triggerDescription);
    for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
        if (session->closed || !session->shortcutIds.contains(shortcutId))
            continue;
        QDBusMessage signal = QDBusMessage::createTargetedSignal(session->owner, kPath, kShortcuts,
                                                                 QStringLiteral("ShortcutsChanged"));
        signal << QVariant::fromValue(QDBusObjectPath(session.key())) << shortcutsOf({shortcutId});
        m_connection.send(signal);
    }
}

void FakeDesktopPortal::closeSessions()
{
    for (auto session = m_sessions.begin(); session != m_sessions.end(); ++session) {
        if (session->closed)
            continue;
        // Releases the keys still down before the program hears of the end. It marks the entry and
        // does not remove it, so the iterator stays good.
        endSession(session.key());
        QDBusMessage signal = QDBusMessage::createTargetedSignal(session->owner, session.key(), kSession,
                                                                 QStringLiteral("Closed"));
        signal << QVariantMap();
        m_connection.send(signal);
    }
}

// An interface switched off in the setup is left out, as on a desktop without it.
QString FakeDesktopPortal::introspect(const QString& path) const
{
    if (path != kPath)
        return {};
    QString xml;
    if (m_setup.globalShortcuts)
        xml += QStringLiteral("<interface name=\"%1\"><property name=\"version\" type=\"u\" access=\"read\"/>"
                              "</interface>")
                   .arg(kShortcuts);
    if (m_setup.remoteDesktop)
        xml +=
            QStringLiteral("<interface name=\"%1\"><property name=\"version\" type=\"u\" access=\"read\"/>"
                           "<property name=\"AvailableDeviceTypes\" type=\"u\" access=\"read\"/></interface>")
                .arg(kRemoteDesktop);
    return xml;
}

bool FakeDesktopPortal::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // False makes Qt D-Bus treat the message as not handled.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    Call call{message.interface(), message.member(),    message.path(),
              message.service(),   message.arguments(), {}};
    if (!call.arguments.isEmpty()) {
        const QVariant last = call.arguments.constLast();
        // Trailing options are moved out of the recorded arguments, so CreateSession is recorded
        // with no arguments and its map in `options`. The handlers read the message itself, which
        // stays whole.
        if (last.userType() == qMetaTypeId<QDBusArgument>() &&
            last.value<QDBusArgument>().currentSignature() == QLatin1String("a{sv}")) {
            call.options = vardictIn(last);
            call.arguments.removeLast();
        }
    }
    // Recorded before anything is decided, so refused calls are listed too, and
    // registerApplication() finds its own call already counted.
    m_calls.append(call);
    emit called(call.method);

    if (message.interface() == kProperties)
        return handleProperties(message);
    if (message.interface() == kRegistry && message.member() == QLatin1String("Register")) {
        registerApplication(message);
        return true;
    }
    if (message.path() == kPath)
        return handlePortalCall(message);
    if (message.interface() == kRequest && message.member() == QLatin1String("Close")) {
        // Forgets the handler of the open dialog, so no Response follows. For a request already
        // answered there is nothing to remove.
        m_openDialogs.remove(message.path());
        m_connection.send(message.createReply());
        return true;
    }
    if (message.interface() == kSession && message.member() == QLatin1String("Close")) {
        const auto session = m_sessions.find(message.path());
        // Only the connection that opened the session ends it; the caller gets its reply in either
        // case.
        if (session != m_sessions.end() && session->owner == message.service())
            endSession(message.path());
        if (answerSessionClosesLate) {
            // The session has ended by now; only the reply waits, until answerHeldSessionCloses().
            message.setDelayedReply(true);
            m_heldSessionCloses.append(message);
        } else {
            m_connection.send(message.createReply());
        }
        return true;
    }
    return false;
}

void FakeDesktopPortal::registerApplication(const QDBusMessage& message)
{
    // At most once, and before any other call of the same caller.
    int callsBefore = 0;
    // The Register call being handled is in the list as well, so 1 means nothing came before it. A
    // caller that read a property first comes to 2 and is refused, and so is one that tries again
    // after a refusal.
    for (const Call& call : m_calls)
        callsBefore += call.sender == message.service() ? 1 : 0;
    if (callsBefore > 1 || m_appIds.contains(message.service())) {
        m_connection.send(message.createErrorReply(
            QDBusError::Failed, QStringLiteral("Registering comes once, before any portal call")));
        return;
    }
    m_appIds.insert(message.service(), message.arguments().value(0).toString());
    m_connection.send(message.createReply());
}

// Collects the properties of the interface first, so Get and GetAll share one check: an interface
// that is unknown or switched off leaves the map empty and gets the same error.
bool FakeDesktopPortal::handleProperties(const QDBusMessage& message)
{
    const QString interface = message.arguments().value(0).toString();
    QVariantMap properties;
    if (interface == kShortcuts && m_setup.globalShortcuts)
        properties.insert(QStringLiteral("version"), m_setup.globalShortcutsVersion);
    if (interface == kRemoteDesktop && m_setup.remoteDesktop) {
        properties.insert(QStringLiteral("version"), remoteDesktopVersion);
        properties.insert(QStringLiteral("AvailableDeviceTypes"), kAllDevices);
    }
    if (properties.isEmpty() || message.path() != kPath) {
        m_connection.send(
            message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
        return true;
    }
    if (message.member() == QLatin1String("GetAll")) {
        m_connection.send(message.createReply(properties));
        return true;
    }
    const QString name = message.arguments().value(1).toString();
    if (message.member() != QLatin1String("Get") || !properties.contains(name)) {
        m_connection.send(
            message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property")));
        return true;
    }
    // Get returns a variant, so the value is wrapped once more; without QDBusVariant the bare
    // number would go out with another signature.
    m_connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
    return true;
}

// Sends some answer on every path, if only an error, and so returns true throughout. The methods
// of an interface that is switched off fall through to the unknown-method error at the end.
bool FakeDesktopPortal::handlePortalCall(const QDBusMessage& message)
{
    const QString interface = message.interface();
    const QString method = message.member();
    const bool shortcuts = interface == kShortcuts && m_setup.globalShortcuts;
    const bool remoteDesktop = interface == kRemoteDesktop && m_setup.remoteDesktop;
    if (shortcuts || remoteDesktop) {
        if (method == QLatin1String("CreateSession")) {
            createSession(message, interface);
            return true;
        }
    }
    if (shortcuts) {
        if (method == QLatin1String("BindShortcuts")) {
            bindShortcuts(message);
            return true;
        }
        if (method == QLatin1String("ListShortcuts")) {
            listShortcuts(message);
            return true;
        }
        if (method == QLatin1String("ConfigureShortcuts") && m_setup.globalShortcutsVersion >= 2) {
            // On a null session the error has already gone out, and a second reply must not
            // follow.
            if (callersSession(message, interface))
                m_connection.send(message.createReply());
            return true;
        }
    }
    if (remoteDesktop) {
        if (method == QLatin1String("SelectDevices")) {
            selectDevices(message);
            return true;
        }
        if (method == QLatin1String("Start")) {
            startRemoteDesktop(message);
            return true;
        }
        if (method == QLatin1String("NotifyKeyboardKeycode")) {
            notifyKeyboardKeycode(message);
            return true;
        }
    }
    m_connection.send(message.createErrorReply(
        QDBusError::UnknownMethod, QStringLiteral("No such method %1.%2").arg(interface, method)));
    return true;
}

// Opens a session under a path made from the caller's name and token. A shortcut session may
// already bind its shortcuts here, depending on the setup.
void FakeDesktopPortal::createSession(const QDBusMessage& message, const QString& interface)
{
    const QVariantMap options = vardictIn(message.arguments().value(0));
    QString token = options.value(QStringLiteral("session_handle_token")).toString();
    if (token.isEmpty())
        token = QStringLiteral("fake_session_%1").arg(++m_serial);
    const QString sessionPath = handlePath(QStringLiteral("session"), message.service(), token);
    const QString request = requestPath(message);
    // Goes out before any Response, so the caller knows the request's path by the time the outcome
    // arrives.
    replyWithRequest(message, request);
    // The path of a session still open is taken.
    const bool pathTaken = m_sessions.contains(sessionPath) && !m_sessions.value(sessionPath).closed;
    // A session that has ended frees its path, and the new one then replaces the old entry.
    if (pathTaken || (interface == kShortcuts && refuseShortcutSessions)) {
        respond(message.service(), request, 2, {});
        return;
    }
    Session session;
    session.owner = message.service();
    session.interface = interface;
    // Implemented as a string in every portal, kept so for compatibility.
    QVariantMap results{{QStringLiteral("session_handle"), sessionPath}};
    if (interface == kShortcuts && m_setup.bindsAtCreateSession) {
        session.shortcutIds = bindAsked(qdbus_cast<QList<FakePortalShortcutEntry>>(
            options.value(QStringLiteral("shortcuts")).value<QDBusArgument>()));
        results.insert(QStringLiteral("shortcuts"), shortcutsOf(session.shortcutIds));
    }
    // The session exists from here on, even when its answer is held back. `results` is copied into
    // the answer, so a rebind() made meanwhile does not show in it.
    m_sessions.insert(sessionPath, session);
    const auto answer = [this, owner = message.service(), request, results] {
        respond(owner, request, 0, results);
    };
    if (answerSessionsLate)
        m_unansweredSessions.append(answer);
    else
        answer();
}

// Gives each new shortcut a trigger and returns the ids in the order asked. A known id keeps its
// trigger, whatever is preferred now.
QStringList FakeDesktopPortal::bindAsked(const QList<FakePortalShortcutEntry>& asked)
{
    QStringList ids;
    int unassigned = 0;
    for (const FakePortalShortcutEntry& shortcut : asked) {
        ids.append(shortcut.id);
        if (m_bindings.contains(shortcut.id))
            continue;
        const QString preferred = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        // This kind of desktop leaves a shortcut without a trigger when none is preferred or only
        // modifiers are, and the empty description says so.
        if (m_setup.bindsAtCreateSession)
            m_bindings.insert(shortcut.id,
                              modifiersAlone(preferred) ? QString() : describeTrigger(preferred));
        else
            m_bindings.insert(shortcut.id, preferred.isEmpty()
                                               ? QStringLiteral("Ctrl+Alt+%1").arg(++unassigned)
                                               : describeTrigger(preferred));
    }
    return ids;
}

// The list is emptied first, so a session created while these answers go out is held for the next
// call.
void FakeDesktopPortal::answerHeldSessions()
{
    for (const auto& answer : std::exchange(m_unansweredSessions, {}))
        answer();
}

void FakeDesktopPortal::bindShortcuts(const QDBusMessage& message)
{
    Session* session = callersSession(message, kShortcuts);
    if (!session)
        return;
    if (session->boundOnce) {
        m_connection.send(message.createErrorReply(
            QDBusError::Failed, QStringLiteral("The shortcuts of a session bind only once")));
        return;
    }
    // Set before the user has answered, so a refused dialog uses up the session's one bind as
    // well.
    session->boundOnce = true;
    const QList<FakePortalShortcutEntry> asked =
        qdbus_cast<QList<FakePortalShortcutEntry>>(message.arguments().value(1).value<QDBusArgument>());
    const QString request = requestPath(message);
    const QString owner = message.service();
    const QString sessionPath = pathIn(message.arguments().value(0));
    replyWithRequest(message, request);
    // The shortcuts were bound with the session, so what is asked here is not looked at; the call
    // only counts as opening the settings.
    if (m_setup.bindsAtCreateSession) {
        ++m_shortcutSettingsOpened;
        respond(owner, request, 0, {{QStringLiteral("shortcuts"), shortcutsOf(session->shortcutIds)}});
        return;
    }

    bool allKnown = true;
    // One new id is enough for a dialog: with "a" bound, asking for "a" and "b" opens one, asking
    // for "a" alone does not. An empty list opens none.
    for (const FakePortalShortcutEntry& shortcut : asked)
        allKnown = allKnown && m_bindings.contains(shortcut.id);
    // May run long after this call, so it keeps the session's path and looks the entry up again
    // instead of holding the pointer.
    const auto bindAll = [this, asked, owner, request, sessionPath](bool granted) {
        if (!granted) {
            respond(owner, request, 1, {});
            return;
        }
        const QStringList ids = bindAsked(asked);
        const auto bound = m_sessions.find(sessionPath);
        if (bound != m_sessions.end())
            bound->shortcutIds = ids;
        respond(owner, request, 0, {{QStringLiteral("shortcuts"), shortcutsOf(ids)}});
    };
    if (allKnown) {
        bindAll(true);
        return;
    }
    // Counts only the dialogs shown, not binds answered from known shortcuts.
    ++m_shortcutDialogs;
    dialog(owner, request, shortcutsAnswer, bindAll);
}

// Lists what this session has bound, not everything in `m_bindings`; before a bind the list is
// empty.
void FakeDesktopPortal::listShortcuts(const QDBusMessage& message)
{
    Session* session = callersSession(message, kShortcuts);
    if (!session)
        return;
    const QString request = requestPath(message);
    replyWithRequest(message, request);
    respond(message.service(), request, 0,
            {{QStringLiteral("shortcuts"), shortcutsOf(session->shortcutIds)}});
}

void FakeDesktopPortal::selectDevices(const QDBusMessage& message)
{
    Session* session = callersSession(message, kRemoteDesktop);
    if (!session)
        return;
    const QVariantMap options = vardictIn(message.arguments().value(1));
    // Only noted here; startRemoteDesktop() acts on it. What the caller leaves out means all
    // devices, nothing to persist and no token, and a repeated call replaces the earlier choice.
    session->types = options.value(QStringLiteral("types"), kAllDevices).toUInt();
    session->persistMode = options.value(QStringLiteral("persist_mode"), 0u).toUInt();
    session->restoreToken = options.value(QStringLiteral("restore_token")).toString();
    const QString request = requestPath(message);
    replyWithRequest(message, request);
    respond(message.service(), request, 0, {});
}

void FakeDesktopPortal::startRemoteDesktop(const QDBusMessage& message)
{
    Session* session = callersSession(message, kRemoteDesktop);
    if (!session)
        return;
    const QString sessionPath = pathIn(message.arguments().value(0));
    const QString owner = message.service();
    const QString request = requestPath(message);
    replyWithRequest(message, request);

    // A token works once, whether or not it is honoured.
    const bool restored = !session->restoreToken.isEmpty() && m_restoreTokens.remove(session->restoreToken) &&
                          !rejectRestoreTokens;
    const auto start = [this, owner, request, sessionPath](bool granted) {
        const auto started = m_sessions.find(sessionPath);
        // The session may have closed while the dialog was open; a grant then comes too late and
        // is answered like a refusal.
        if (!granted || started == m_sessions.end() || started->closed) {
            respond(owner, request, 1, {});
            return;
        }
        started->started = true;
        // Cuts the request down to the devices offered: `types` 1 leaves the keyboard alone, and a
        // mask without that bit makes later key calls fail.
        started->devices = started->types & kAllDevices;
        QVariantMap results{{QStringLiteral("devices"), started->devices}};
        // A new token goes out with each such start, because the one used to restore was spent.
        // Older versions of the interface get none.
        if (started->persistMode != 0 && remoteDesktopVersion >= 2) {
            const QString token = QStringLiteral("fake-restore-token-%1").arg(++m_serial);
            m_restoreTokens.insert(token);
            results.insert(QStringLiteral("restore_token"), token);
        }
        respond(owner, request, 0, results);
    };
    // A restored session skips the dialog, so it does not count among the consent dialogs.
    if (restored) {
        start(true);
        return;
    }
    ++m_consentDialogs;
    dialog(owner, request, consentAnswer, start);
}

void FakeDesktopPortal::notifyKeyboardKeycode(const QDBusMessage& message)
{
    // Counts from 0 in the order of arrival: with `failingKeyCall` 2 the third call fails. It is
    // settled here, so reordering does not move the failure to another key.
    const bool fails = m_keyCalls++ == failingKeyCall;
    if (!reorderKeyCalls) {
        carryOutKeyCall(message, fails);
        return;
    }
    message.setDelayedReply(true);
    m_heldKeyCalls.append({message, fails});
    // The calls that come in meanwhile are in hand together; the time stands for a worker's latency.
    if (m_heldKeyCalls.size() == 1)
        QTimer::singleShot(kKeyCallLatencyMs, this, &FakeDesktopPortal::carryOutHeldKeyCalls);
}

// Works from the last call to the first. A press and release of key 30 held together run as
// release, then press: the release finds no key down and is not noted, and the press leaves 30
// down.
void FakeDesktopPortal::carryOutHeldKeyCalls()
{
    // Emptied first, so a call that arrives later is the first of a new list and starts the timer
    // again.
    const auto held = std::exchange(m_heldKeyCalls, {});
    for (auto call = held.crbegin(); call != held.crend(); ++call)
        carryOutKeyCall(call->first, call->second);
}

void FakeDesktopPortal::carryOutKeyCall(const QDBusMessage& message, bool fails)
{
    // The session is checked when the call is carried out, not when it came in; one closed during
    // the delay gives an error.
    Session* session = callersSession(message, kRemoteDesktop);
    if (!session)
        return;
    if (!session->started || (session->devices & kKeyboard) == 0) {
        m_connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                   QStringLiteral("No keyboard in this session")));
        return;
    }
    if (fails) {
        m_connection.send(
            message.createErrorReply(QDBusError::Failed, QStringLiteral("The key could not be sent")));
        return;
    }
    const int keycode = message.arguments().value(2).toInt();
    const bool pressed = message.arguments().value(3).toUInt() == 1;
    // Holds back only the reply: the key itself takes effect below at once.
    if (answerKeyCallsLate) {
        message.setDelayedReply(true);
        if (!pressed) {
            // Notes a release that came before its press was answered: with the press of 30 still
            // held, the release of 30 adds 30 to `m_keysUpEarly`. A caller that waits for each
            // reply adds nothing.
            for (const QDBusMessage& unanswered : std::as_const(m_unansweredKeyCalls))
                if (unanswered.arguments().value(2).toInt() == keycode &&
                    unanswered.arguments().value(3).toUInt() == 1)
                    m_keysUpEarly.append(keycode);
        }
        m_unansweredKeyCalls.append(message);
    } else {
        m_connection.send(message.createReply());
    }
    // Releasing a key that is not down gets its reply, but is neither noted nor signalled.
    if (!pressed && !session->keysDown.removeOne(keycode))
        return;
    // A key pressed twice is listed twice and takes two releases to come up.
    if (pressed)
        session->keysDown.append(keycode);
    m_notifiedKeys << QString::number(keycode) + (pressed ? u'+' : u'-');
    emit keycodeNotified(keycode, pressed);
}

// Replies in the order the calls were carried out.
void FakeDesktopPortal::answerHeldKeyCalls()
{
    for (const QDBusMessage& message : std::exchange(m_unansweredKeyCalls, {}))
        m_connection.send(message.createReply());
}

void FakeDesktopPortal::answerHeldSessionCloses()
{
    for (const QDBusMessage& message : std::exchange(m_heldSessionCloses, {}))
        m_connection.send(message.createReply());
}

// The path must belong to a known session, because operator[] would add an empty entry for any
// other.
void FakeDesktopPortal::endSession(const QString& path)
{
    Session& session = m_sessions[path];
    session.closed = true;
    // Lets go of the keys the session left down and notes them like ordinary releases, such as
    // "30-", so none stays pressed after its session.
    for (const int keycode : std::exchange(session.keysDown, {})) {
        m_notifiedKeys << QString::number(keycode) + u'-';
        emit keycodeNotified(keycode, false);
    }
}

// Finds the open session named by the first argument, if it is the caller's own and of this
// interface. Otherwise it sends the error itself and returns null, and the caller has only to
// return. The pointer leads into `m_sessions`, so it is for use within the call.
FakeDesktopPortal::Session* FakeDesktopPortal::callersSession(const QDBusMessage& message,
                                                              const QString& interface)
{
    const auto session = m_sessions.find(pathIn(message.arguments().value(0)));
    if (session == m_sessions.end() || session->owner != message.service() ||
        session->interface != interface || session->closed) {
        m_connection.send(
            message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Invalid session")));
        return nullptr;
    }
    return &session.value();
}

// Expects the options as the last argument. Ask once per message: without a token each call raises
// `m_serial` and gives another path, and reply and Response would no longer match.
QString FakeDesktopPortal::requestPath(const QDBusMessage& message)
{
    const QVariantMap options = vardictIn(message.arguments().value(message.arguments().size() - 1));
    QString token = options.value(QStringLiteral("handle_token")).toString();
    if (token.isEmpty())
        token = QStringLiteral("fake_request_%1").arg(++m_serial);
    return handlePath(QStringLiteral("request"), message.service(), token);
}

void FakeDesktopPortal::replyWithRequest(const QDBusMessage& message, const QString& path)
{
    m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
}

// Sends the outcome to the one connection that asked. The codes are the portal's: 0 for success, 1
// when the user refused, 2 when it ended in some other way.
void FakeDesktopPortal::respond(const QString& owner, const QString& requestPath, uint response,
                                const QVariantMap& results)
{
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(owner, requestPath, kRequest, QStringLiteral("Response"));
    signal << response << results;
    m_connection.send(signal);
}

void FakeDesktopPortal::dialog(const QString&, const QString& requestPath, Answer answer,
                               std::function<void(bool granted)> answered)
{
    if (answer == Answer::leaveOpen) {
        // Kept under the request's path, where a Close from the program finds it, until
        // answerOpenDialogs() runs it.
        m_openDialogs.insert(requestPath, std::move(answered));
        return;
    }
    // The user answers after the call has returned, as with a real dialog.
    QTimer::singleShot(0, this,
                       [answered = std::move(answered), answer] { answered(answer == Answer::grant); });
}

// Reaches every open session that has bound the shortcut, and none while its bind is still waiting
// for an answer.
void FakeDesktopPortal::shortcutSignal(const QString& shortcutId, const QString& name)
{
    for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
        if (session->closed || !session->shortcutIds.contains(shortcutId))
            continue;
        QDBusMessage signal = QDBusMessage::createTargetedSignal(session->owner, kPath, kShortcuts, name);
        signal << QVariant::fromValue(QDBusObjectPath(session.key())) << shortcutId
               << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
        m_connection.send(signal);
    }
}

// An id without a binding gets an empty description.
QVariant FakeDesktopPortal::shortcutsOf(const QStringList& ids) const
{
    QList<FakePortalShortcutEntry> entries;
    for (const QString& id : ids)
        entries.append({id, {{QStringLiteral("trigger_description"), m_bindings.value(id)}}});
    return QVariant::fromValue(entries);
}

// Builds the path as the portal does, so a program can work it out and listen there before it
// calls: sender ":1.42" with kind "request" and token "t1" gives
// /org/freedesktop/portal/desktop/request/1_42/t1.
QString FakeDesktopPortal::handlePath(const QString& kind, const QString& sender, const QString& token)
{
    QString name = sender;
    if (name.startsWith(u':'))
        name.remove(0, 1);
    // Object paths allow no dots.
    name.replace(u'.', u'_');
    return kPath + u'/' + kind + u'/' + name + u'/' + token;
}
