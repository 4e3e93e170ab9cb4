#include "Murlowe/platform/DesktopPortal.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDBusObjectPath>
#include <QHash>
#include <QSet>
#include <set>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kPushToTalkId = QStringLiteral("push-to-talk");
const QString kToggleId = QStringLiteral("toggle");
// Every session of ours has this token: Plasma 5.27 keeps the shortcuts of each session token as a set of
// their own, named by it in its settings, so the same token finds at each start the keys the user chose,
// where a new one would find them held by the set of an earlier start and get no key at all.
const QString kSessionToken = QStringLiteral("Murlowe");

QString idOf(HotkeySource::Shortcut shortcut)
{
    return shortcut == HotkeySource::Shortcut::pushToTalk ? kPushToTalkId : kToggleId;
}

std::optional<HotkeySource::Shortcut> shortcutOf(const QString& id)
{
    if (id == kPushToTalkId)
        return HotkeySource::Shortcut::pushToTalk;
    if (id == kToggleId)
        return HotkeySource::Shortcut::toggle;
    return std::nullopt;
}

void log(const QString& line, SystemLog::Level level = SystemLog::Level::info)
{
    SystemLog::write(QStringLiteral("Murlowe: GlobalShortcuts portal: ") + line, level);
}

// The desktop binds our two shortcuts in one session and tells us when they go down and up. Where the
// desktop has no GlobalShortcuts portal, its own key bindings run the command-line actions instead.
class PortalHotkeySource final : public HotkeySource {
public:
    PortalHotkeySource(const QDBusConnection& bus, OwnKeyEvents& ownKeys) : m_portal(bus), m_ownKeys(ownKeys)
    {
        m_portal.watch(DesktopPortal::kPath, kInterface, QStringLiteral("Activated"), this,
                       [this](const QVariantList& arguments) { shortcutSignal(arguments, true); });
        m_portal.watch(DesktopPortal::kPath, kInterface, QStringLiteral("Deactivated"), this,
                       [this](const QVariantList& arguments) { shortcutSignal(arguments, false); });
        m_portal.watch(DesktopPortal::kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                       [this](const QVariantList& arguments) { shortcutsChanged(arguments); });
        // Learnt before anything is bound, so the first run and the home screen name the way that
        // works here while the hotkeys are not armed yet.
        m_portal.readVersion(kInterface, this, [this](std::optional<uint> version, const QString&) {
            if (version || m_stage != Stage::stopped || m_mechanism == Mechanism::commandLine)
                return;
            m_mechanism = Mechanism::commandLine;
            emit bindingChanged();
        });
    }

    ~PortalHotkeySource() override { m_portal.closeSession(m_sessionPath); }

    bool start() override
    {
        if (m_stage != Stage::stopped)
            return true;
        const quint64 run = ++m_run;
        setStage(Stage::probing);
        m_portal.readVersion(
            kInterface, this, [this, run](std::optional<uint> version, const QString& error) {
                if (run != m_run)
                    return;
                if (!version) {
                    log(QStringLiteral("none (%1); the command-line actions stand in").arg(error));
                    m_mechanism = Mechanism::commandLine;
                    setStage(Stage::commandLine);
                    return;
                }
                log(QStringLiteral("version %1").arg(*version));
                m_version = *version;
                m_mechanism = Mechanism::desktopShortcuts;
                createSession(QString(), Binding::atStart);
            });
        return true;
    }

    void stop() override
    {
        ++m_run;
        endSession();
        setStage(Stage::stopped);
    }

    bool isListening() const override { return m_stage != Stage::stopped; }
    Mechanism mechanism() const override { return m_mechanism; }

    PermissionReading reading() const override
    {
        switch (m_stage) {
        case Stage::commandLine:
            return {PermissionState::granted, PermissionIssue::commandLineActions};
        case Stage::bound:
            return {PermissionState::granted, PermissionIssue::none};
        case Stage::unbound:
            return {PermissionState::denied, PermissionIssue::shortcutsUnbound};
        case Stage::stopped:
        case Stage::probing:
        case Stage::binding:
            break;
        }
        return {PermissionState::undetermined, PermissionIssue::shortcutsUnbound};
    }

    void setPreferredTriggers(const QString& pushToTalk, const QString& toggle) override
    {
        m_preferredTriggers = {{kPushToTalkId, pushToTalk}, {kToggleId, toggle}};
    }

    QString boundTrigger(Shortcut shortcut) const override { return m_triggers.value(idOf(shortcut)); }

    void configureShortcuts(const QString& parentWindow) override
    {
        if (m_mechanism != Mechanism::desktopShortcuts || m_stage == Stage::stopped ||
            m_stage == Stage::probing)
            return;
        if (canConfigureShortcuts()) {
            m_portal.call(kInterface, QStringLiteral("ConfigureShortcuts"),
                          {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), parentWindow, QVariantMap()},
                          this, [](const QString& error) {
                              if (!error.isEmpty())
                                  log(QStringLiteral("ConfigureShortcuts failed: ") + error,
                                      SystemLog::Level::warning);
                          });
            return;
        }
        // A session binds only once: one whose shortcuts came with it binds now, others take a new one.
        if (!m_sessionPath.isEmpty() && !m_bindAsked) {
            bind(parentWindow);
            return;
        }
        ++m_run;
        endSession();
        createSession(parentWindow, Binding::askedByUser);
    }

    bool canConfigureShortcuts() const override
    {
        return m_mechanism == Mechanism::desktopShortcuts && m_version >= 2 && m_stage == Stage::bound;
    }

private:
    enum class Stage { stopped, probing, commandLine, binding, bound, unbound };
    enum class Binding { atStart, askedByUser };

    void createSession(const QString& parentWindow, Binding binding)
    {
        const quint64 run = m_run;
        setStage(Stage::binding);
        // The session before has the same token: the portal refuses another on its path until it is closed.
        if (m_sessionsOnTheWay > 0) {
            m_afterSessionsGone = [this, run, parentWindow, binding] {
                if (run == m_run)
                    createSession(parentWindow, binding);
            };
            return;
        }
        ++m_sessionsOnTheWay;
        m_portal.createSession(
            kInterface,
            {{QStringLiteral("session_handle_token"), kSessionToken},
             {QStringLiteral("shortcuts"), QVariant::fromValue(wantedShortcuts())}},
            this,
            [this, run, parentWindow, binding](const DesktopPortal::Answer& answer, const QString& path) {
                --m_sessionsOnTheWay;
                // One asked for before a stop or a new binding is closed at once.
                if (run != m_run) {
                    closeSession(path);
                    createWaiting();
                    return;
                }
                // A portal that offers the interface yet makes no session (another desktop's backend,
                // installed beside this desktop's own) binds nothing: the command-line actions still work.
                if (path.isEmpty()) {
                    log(QStringLiteral("CreateSession failed %1; the command-line actions stand in")
                            .arg(answer.error),
                        SystemLog::Level::warning);
                    m_mechanism = Mechanism::commandLine;
                    setStage(Stage::commandLine, true);
                    return;
                }
                m_sessionPath = path;
                m_bindAsked = false;
                m_sessionWatch = std::make_unique<QObject>();
                m_portal.watchClosed(path, m_sessionWatch.get(), [this, run] {
                    if (run == m_run)
                        sessionClosed();
                });
                // Plasma 5.27 binds the shortcuts CreateSession names and lists them in its answer; its
                // BindShortcuts only opens its settings, which the user asks for when wanted.
                const QList<PortalShortcut> listed =
                    DesktopPortal::shortcutsIn(answer.results.value(QStringLiteral("shortcuts")));
                if (binding == Binding::atStart && listsOurs(listed)) {
                    m_triggers.clear();
                    merge(listed);
                    setStage(boundStage(), true);
                    return;
                }
                bind(parentWindow);
            });
    }

    QList<PortalShortcut> wantedShortcuts() const
    {
        QList<PortalShortcut> shortcuts;
        const auto add = [&](const QString& id, const QString& description) {
            QVariantMap properties{{QStringLiteral("description"), description}};
            if (const QString trigger = m_preferredTriggers.value(id); !trigger.isEmpty())
                properties.insert(QStringLiteral("preferred_trigger"), trigger);
            shortcuts.append({id, properties});
        };
        add(kPushToTalkId, QStringLiteral("Dictate while held"));
        add(kToggleId, QStringLiteral("Start or stop dictation"));
        return shortcuts;
    }

    static bool listsOurs(const QList<PortalShortcut>& shortcuts)
    {
        QSet<QString> ids;
        for (const PortalShortcut& shortcut : shortcuts)
            ids.insert(shortcut.id);
        return ids.contains(kPushToTalkId) && ids.contains(kToggleId);
    }

    void bind(const QString& parentWindow)
    {
        const quint64 run = m_run;
        m_bindAsked = true;
        m_portal.request(
            kInterface, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariant::fromValue(wantedShortcuts()),
             parentWindow},
            {}, this, [this, run](const DesktopPortal::Answer& answer) {
                if (run != m_run)
                    return;
                m_triggers.clear();
                if (answer.response == DesktopPortal::Response::success)
                    merge(DesktopPortal::shortcutsIn(answer.results.value(QStringLiteral("shortcuts"))));
                else
                    log(QStringLiteral("BindShortcuts not done ") + answer.error, SystemLog::Level::warning);
                setStage(boundStage(), true);
            });
    }

    void merge(const QList<PortalShortcut>& shortcuts)
    {
        for (const PortalShortcut& shortcut : shortcuts) {
            if (shortcutOf(shortcut.id))
                m_triggers.insert(
                    shortcut.id, shortcut.properties.value(QStringLiteral("trigger_description")).toString());
        }
    }

    // A shortcut the desktop lists without a trigger is not bound to any key (Plasma 5.27 binds none for a
    // trigger of modifiers alone).
    Stage boundStage() const
    {
        for (const QString& trigger : m_triggers)
            if (!trigger.isEmpty())
                return Stage::bound;
        return Stage::unbound;
    }

    bool isOurSession(const QVariant& session) const
    {
        return !m_sessionPath.isEmpty() && session.value<QDBusObjectPath>().path() == m_sessionPath;
    }

    void shortcutSignal(const QVariantList& arguments, bool active)
    {
        if (arguments.size() < 2 || !isOurSession(arguments.at(0)))
            return;
        const std::optional<Shortcut> shortcut = shortcutOf(arguments.at(1).toString());
        if (!shortcut)
            return;
        const bool wasActive = m_active.count(*shortcut) > 0;
        // Set off by the program's own paste: it goes down and up again unheard.
        if (active && !wasActive) {
            if (m_ownKeys.isChordUnderWay()) {
                m_setOffByOwnKeys.insert(*shortcut);
                return;
            }
            m_setOffByOwnKeys.erase(*shortcut);
        } else if (!active && m_setOffByOwnKeys.erase(*shortcut) > 0) {
            return;
        }
        if (wasActive == active)
            return;
        if (active)
            m_active.insert(*shortcut);
        else
            m_active.erase(*shortcut);
        emit shortcutChanged(*shortcut, active);
    }

    // The desktop rebinds the shortcuts in its own settings; the user may also unbind one there.
    void shortcutsChanged(const QVariantList& arguments)
    {
        if (arguments.size() < 2 || !isOurSession(arguments.at(0)))
            return;
        merge(DesktopPortal::shortcutsIn(arguments.at(1)));
        setStage(boundStage(), true);
    }

    void sessionClosed()
    {
        log(QStringLiteral("the desktop closed the session"), SystemLog::Level::warning);
        m_sessionPath.clear();
        releaseActive();
        m_triggers.clear();
        setStage(Stage::unbound, true);
    }

    void endSession()
    {
        closeSession(std::exchange(m_sessionPath, {}));
        releaseActive();
        m_triggers.clear();
    }

    // Counted among the sessions on the way until the portal has answered.
    void closeSession(const QString& path)
    {
        if (path.isEmpty())
            return;
        ++m_sessionsOnTheWay;
        m_portal.closeSession(path, this, [this] {
            --m_sessionsOnTheWay;
            createWaiting();
        });
    }

    void createWaiting()
    {
        if (m_sessionsOnTheWay == 0 && m_afterSessionsGone)
            std::exchange(m_afterSessionsGone, nullptr)();
    }

    // A shortcut held when its session ends is let go, so push-to-talk never sticks.
    void releaseActive()
    {
        m_setOffByOwnKeys.clear();
        const std::set<Shortcut> active = std::exchange(m_active, {});
        for (const Shortcut shortcut : active)
            emit shortcutChanged(shortcut, false);
    }

    void setStage(Stage stage, bool bindingMayHaveChanged = false)
    {
        if (stage == m_stage && !bindingMayHaveChanged)
            return;
        m_stage = stage;
        emit bindingChanged();
    }

    DesktopPortal m_portal;
    OwnKeyEvents& m_ownKeys;
    Stage m_stage = Stage::stopped;
    Mechanism m_mechanism = Mechanism::desktopShortcuts;
    uint m_version = 0;
    // Answers to calls of an earlier run (before a stop or a new binding) are dropped.
    quint64 m_run = 0;
    QString m_sessionPath;
    // Whether the session has used its one BindShortcuts.
    bool m_bindAsked = false;
    // Sessions being created or closed, and the creation that waits for them to be gone.
    int m_sessionsOnTheWay = 0;
    std::function<void()> m_afterSessionsGone;
    std::unique_ptr<QObject> m_sessionWatch;
    QHash<QString, QString> m_preferredTriggers;
    QHash<QString, QString> m_triggers; // by shortcut id: the trigger as the desktop describes it
    std::set<Shortcut> m_active;
    std::set<Shortcut> m_setOffByOwnKeys;
};

} // namespace

std::unique_ptr<HotkeySource> HotkeySource::createPortal(const QDBusConnection& bus, OwnKeyEvents& ownKeys)
{
    return std::make_unique<PortalHotkeySource>(bus, ownKeys);
}
