#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

struct FakePortalShortcutEntry;

// The desktop portal (org.freedesktop.portal.Desktop) as a desktop offers it, written from the
// published interface documentation: Request and Session objects, GlobalShortcuts (version 2, or 1
// without ConfigureShortcuts), RemoteDesktop, and the registry of unsandboxed applications. It owns the name
// on the bus of the connection it is given: a connection of the test's own (not the one the code under test
// uses in this process, so that the two have their own unique names), to the session bus of tools/test-env
// where a program the test starts must reach it too, or to a PrivateBus. Where that connection holds the
// name already, it keeps it when the fake goes, so that no other portal can take it meanwhile. Every call is
// recorded with its options; the dialogs a desktop would show are answered as the test says; the test plays
// the desktop: shortcuts going down and up, rebound in its settings, sessions closed, and each key a
// remote-desktop session sends comes out as keycodeNotified; a release of a key that is not down is dropped,
// as a desktop's virtual keyboard drops it.
class FakeDesktopPortal final : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Setup {
        bool globalShortcuts = true;
        uint globalShortcutsVersion = 2;
        bool remoteDesktop = true;
        // As Plasma 5.27: CreateSession binds the shortcuts its options name to their preferred triggers
        // without a dialog (a trigger of modifiers alone to no key) and lists them in its answer;
        // BindShortcuts opens the desktop's settings and lists the session's shortcuts.
        bool bindsAtCreateSession = false;
    };

    // What the user does in a dialog.
    enum class Answer { grant, refuse, leaveOpen };

    struct Call {
        QString interface;
        QString method;
        QString path;           // the object called: the portal, a request or a session
        QString sender;         // the caller's unique name
        QVariantList arguments; // without the options
        QVariantMap options;
    };

    explicit FakeDesktopPortal(const QDBusConnection& bus);
    FakeDesktopPortal(const QDBusConnection& bus, Setup setup);
    ~FakeDesktopPortal() override;

    // Why it cannot stand in here (no bus, the name taken), or empty.
    QString failure() const { return m_failure; }

    // The dialogs still to come: binding shortcuts the desktop does not know yet, and the consent to
    // control the keyboard. A dialog left open stays until answerOpenDialogs() or its Request is closed.
    Answer shortcutsAnswer = Answer::grant;
    Answer consentAnswer = Answer::grant;
    // Restore tokens are no longer honoured (permission withdrawn): the user is asked again, as the
    // documentation says a portal does with a token it cannot restore.
    bool rejectRestoreTokens = false;
    // Without persistence (RemoteDesktop version 1): persist_mode is accepted, no restore token
    // comes back, and every start asks.
    uint remoteDesktopVersion = 2;
    // GlobalShortcuts sessions are refused (response 2), as by another desktop's backend that offers the
    // interface but cannot serve this one.
    bool refuseShortcutSessions = false;
    // Key calls that arrive while others are still in hand are carried out last first, as a portal
    // that hands each call to a worker thread may carry them out.
    bool reorderKeyCalls = false;
    // The key call with this index (0 is the first one this desktop receives) fails; -1: none does.
    int failingKeyCall = -1;
    // Key calls are carried out at once but answered only at answerHeldKeyCalls(), as by a portal
    // whose answers come late.
    bool answerKeyCallsLate = false;
    void answerHeldKeyCalls();
    // Sessions are closed at once but the closing is answered only at answerHeldSessionCloses().
    bool answerSessionClosesLate = false;
    void answerHeldSessionCloses();
    // New sessions are answered only at answerHeldSessions(), as by a backend still busy with the calls
    // before them.
    bool answerSessionsLate = false;
    void answerHeldSessions();

    // The calls made so far, of `method` only where given ("BindShortcuts", "Close", …).
    QList<Call> calls(const QString& method = {}) const;
    int shortcutDialogs() const { return m_shortcutDialogs; }
    // How many times the desktop's shortcut settings were opened (bindsAtCreateSession).
    int shortcutSettingsOpened() const { return m_shortcutSettingsOpened; }
    int consentDialogs() const { return m_consentDialogs; }
    int openDialogs() const { return int(m_openDialogs.size()); }
    void answerOpenDialogs(Answer answer);

    // The application id a caller registered (org.freedesktop.host.portal.Registry), or empty.
    QString registeredAppId(const QString& sender) const { return m_appIds.value(sender); }

    // The trigger the desktop has bound for a shortcut id, as it describes it; empty where none.
    QString boundTrigger(const QString& shortcutId) const { return m_bindings.value(shortcutId); }

    // The desktop's side of the shortcuts, to every session that bound `shortcutId`.
    void activate(const QString& shortcutId);
    void deactivate(const QString& shortcutId);
    // The user bound another trigger in the desktop's settings: ShortcutsChanged.
    void rebind(const QString& shortcutId, const QString& triggerDescription);
    // The desktop ends every open session (Session::Closed), as when the user revokes access.
    void closeSessions();
    // Every key remote-desktop sessions sent so far, in order: "29+" down, "29-" up. A session that
    // ends with keys down has them let go, as the desktop's device for it goes away.
    QStringList notifiedKeys() const { return m_notifiedKeys; }
    // The keys that came up while the answer to their press was still owed, in order.
    QList<int> keysUpBeforeTheirPressWasAnswered() const { return m_keysUpEarly; }

signals:
    // A key a remote-desktop session sent (NotifyKeyboardKeycode), as an evdev code.
    void keycodeNotified(int keycode, bool pressed);
    void called(const QString& method);

protected:
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Session {
        QString owner;
        QString interface;
        bool closed = false;
        // GlobalShortcuts
        bool boundOnce = false;
        QStringList shortcutIds;
        // RemoteDesktop
        uint types = 7;
        uint persistMode = 0;
        QString restoreToken;
        bool started = false;
        uint devices = 0;
        QList<int> keysDown;
    };

    bool handlePortalCall(const QDBusMessage& message);
    void registerApplication(const QDBusMessage& message);
    bool handleProperties(const QDBusMessage& message);
    void createSession(const QDBusMessage& message, const QString& interface);
    void bindShortcuts(const QDBusMessage& message);
    // Binds what the shortcuts ask for that the desktop does not know yet; their ids.
    QStringList bindAsked(const QList<FakePortalShortcutEntry>& asked);
    void listShortcuts(const QDBusMessage& message);
    void selectDevices(const QDBusMessage& message);
    void startRemoteDesktop(const QDBusMessage& message);
    void notifyKeyboardKeycode(const QDBusMessage& message);
    void carryOutKeyCall(const QDBusMessage& message, bool fails);
    void carryOutHeldKeyCalls();
    // Ends a session: the keys it holds down come up.
    void endSession(const QString& path);

    // The session named by the first argument, when it is the caller's own and open; else an error
    // reply is sent and null returned.
    Session* callersSession(const QDBusMessage& message, const QString& interface);
    QString requestPath(const QDBusMessage& message);
    void replyWithRequest(const QDBusMessage& message, const QString& path);
    void respond(const QString& owner, const QString& requestPath, uint response, const QVariantMap& results);
    // Shows a dialog answered with `answer`, or left open.
    void dialog(const QString& owner, const QString& requestPath, Answer answer,
                std::function<void(bool granted)> answered);
    void shortcutSignal(const QString& shortcutId, const QString& name);
    QVariant shortcutsOf(const QStringList& ids) const;
    QString handlePath(const QString& kind, const QString& sender, const QString& token);

    Setup m_setup;
    QDBusConnection m_connection;
    bool m_tookName = false;
    QString m_failure;
    QList<Call> m_calls;
    QHash<QString, Session> m_sessions; // by path
    QHash<QString, QString> m_bindings; // shortcut id → trigger description, kept across sessions
    QSet<QString> m_restoreTokens;      // handed out, not used yet
    QHash<QString, std::function<void(bool)>> m_openDialogs; // by request path
    QHash<QString, QString> m_appIds;                        // by caller
    int m_shortcutDialogs = 0;
    int m_shortcutSettingsOpened = 0;
    QList<QDBusMessage> m_heldSessionCloses;
    int m_consentDialogs = 0;
    int m_serial = 0;
    QStringList m_notifiedKeys;
    int m_keyCalls = 0;
    // Key calls in hand, with whether each is to fail.
    QList<QPair<QDBusMessage, bool>> m_heldKeyCalls;
    // Key calls carried out and not answered yet.
    QList<QDBusMessage> m_unansweredKeyCalls;
    // The answers to sessions created and not answered yet.
    QList<std::function<void()>> m_unansweredSessions;
    QList<int> m_keysUpEarly;
};
