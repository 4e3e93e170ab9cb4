#include "Murlowe/platform/DesktopPortal.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/LazyXDisplay.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/PortalKeySender.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/X11WindowChord.h"

#include <QDBusObjectPath>
#include <QPointer>
#include <QThreadPool>
#include <vector>

#ifndef MURLOWE_KEYCHAIN_SERVICE
#define MURLOWE_KEYCHAIN_SERVICE "app.murlowe.Murlowe"
#endif

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
// Beside the account's refresh token, under the app's keyring service.
const QString kRestoreTokenAccount = QStringLiteral("remote_desktop_restore_token");
constexpr uint kKeyboardDevice = 1;
constexpr uint kPersistUntilRevoked = 2;
// Restore tokens and persistence came with version 2 of the interface.
constexpr uint kPersistenceVersion = 2;

void log(const QString& line, SystemLog::Level level = SystemLog::Level::info)
{
    SystemLog::write(QStringLiteral("Murlowe: RemoteDesktop portal: ") + line, level);
}

// Keys go to the focused window through the desktop's remote-desktop session, a keyboard only. The
// desktop asks the user once; the restore token it hands back, kept in the keyring, lets later starts
// resume without asking. Each token works once: every start stores the next one.
class PortalKeyInjector final : public KeyInjector {
public:
    PortalKeyInjector(const QDBusConnection& bus, SecretStore& secrets, OwnKeyEvents& ownKeys,
                      std::unique_ptr<KeyRepeatHold> repeat)
        : m_portal(bus), m_secrets(secrets), m_ownKeys(ownKeys), m_repeat(std::move(repeat))
    {
        m_keyring.setMaxThreadCount(1);
        m_portal.readVersion(kInterface, &m_context,
                             [this](std::optional<uint> version, const QString& error) {
                                 if (!version) {
                                     log(QStringLiteral("none (%1)").arg(error));
                                     m_stage = Stage::noPortal;
                                     answerWaiting();
                                     return;
                                 }
                                 m_version = *version;
                                 m_versionRead = true;
                                 proceed();
                             });
        onKeyring([this, secrets = &m_secrets, context = &m_context] {
            const QString token = secrets->lookup(keyringService(), kRestoreTokenAccount).value_or(QString());
            QMetaObject::invokeMethod(
                context,
                [this, token] {
                    m_restoreToken = token;
                    m_tokenRead = true;
                    proceed();
                },
                Qt::QueuedConnection);
        });
    }

    ~PortalKeyInjector() override
    {
        m_keyring.waitForDone();
        // A chord on its way is finished without us: its keys come up before the session ends.
        if (m_keys)
            m_keys->forgetKeysUpWaiters();
        endSession();
    }

    bool isAvailable() override { return m_stage == Stage::started; }

    PermissionReading reading() override
    {
        switch (m_stage) {
        case Stage::started:
            return {PermissionState::granted, PermissionIssue::none};
        case Stage::refused:
            return {PermissionState::denied, PermissionIssue::consentRefused};
        case Stage::noPortal:
            return {PermissionState::denied, PermissionIssue::noPortal};
        case Stage::waiting:
        case Stage::starting:
        case Stage::ended:
            break;
        }
        return {PermissionState::undetermined,
                keepsNoConsent() ? PermissionIssue::consentEachStart : PermissionIssue::consentNeeded};
    }

    void requestAccess(std::function<void(bool granted)> answered) override
    {
        if (m_stage == Stage::started || m_stage == Stage::noPortal) {
            answered(m_stage == Stage::started);
            return;
        }
        m_waiting.push_back(std::move(answered));
        m_accessWanted = true;
        proceed();
    }

    void dictationArmed() override
    {
        m_dictationArmed = true;
        proceed();
    }

    PasteChord focusedWindowPasteChord() override
    {
        // An XWayland client has the focus exactly when the X window manager reports one active.
        if (Display* display = m_display.get()) {
            if (const auto chord = X11WindowChord::ofActiveWindow(display))
                return *chord;
        }
        // A native window the desktop does not name. Every toolkit pastes on Shift+Insert: GTK, Qt,
        // browsers and office suites the clipboard, terminals PRIMARY, which is set with it for this chord.
        return PasteChord::shiftInsert;
    }

    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord chord, std::function<void(bool answered)> answered,
                      std::function<bool()> mayGo) override
    {
        if (m_stage != Stage::started || !m_keys)
            return false;
        // However long the portal holds the paste key down, the window does not repeat it meanwhile.
        m_repeat->holdOff([this, keys = PasteChords::evdevKeys(chord), sending = m_ownKeys.sending(),
                           reply = std::move(answered), mayGo = std::move(mayGo)] {
            if (!m_keys) {
                m_repeat->putBack();
                answerLater(reply, false);
                return;
            }
            const QPointer<QObject> context(&m_context);
            // Under way until the last key is up: the desktop may take the chord for a shortcut of ours.
            // The sender may answer after this injector is gone: then nobody is told.
            m_keys->pressChord(
                keys,
                [this, context, sending, reply](bool all) {
                    if (!context || !reply)
                        return;
                    if (all)
                        reply(true);
                    else
                        // A failed call ends the session right after: the answer waits for
                        // that, so that the reading then tells why.
                        answerLater(reply, false);
                },
                mayGo);
            // The portal's answers come before its backend has passed the keys on: the repeat stays off
            // until the backend shows it has, or a window could still get the paste key's press with the
            // repeat on and repeat it until the release comes.
            m_keys->whenKeysUp([this, context] {
                if (context)
                    m_repeat->putBack();
            });
        });
        return true;
    }

private:
    enum class Stage {
        waiting,  // the portal's version or the stored token not read yet, or never asked
        starting, // the session is being set up; the desktop may be asking the user
        started,
        refused, // the user declined, or left the keyboard out
        ended,   // the session failed or the desktop closed it; asking again may work
        noPortal,
    };

    void answerLater(const std::function<void(bool answered)>& reply, bool answered)
    {
        if (reply)
            QMetaObject::invokeMethod(
                &m_context, [reply, answered] { reply(answered); }, Qt::QueuedConnection);
    }

    static QString keyringService() { return QStringLiteral(MURLOWE_KEYCHAIN_SERVICE); }

    void onKeyring(std::function<void()> work) { m_keyring.start(std::move(work)); }

    // Whether the desktop forgets its consent when the program ends: a portal before restore tokens,
    // or one that handed out none.
    bool keepsNoConsent() const
    {
        return m_versionRead && (m_version < kPersistenceVersion || m_startedWithoutToken);
    }

    // Starts the session once the version and the keyring are read: at once with a stored token (no
    // dialog where the desktop still honours it), else when access is asked for, or, where the desktop
    // asks at each start anyway, once dictation is armed.
    void proceed()
    {
        if (!m_versionRead || !m_tokenRead || m_stage == Stage::starting || m_stage == Stage::started ||
            m_stage == Stage::noPortal)
            return;
        const bool askNowForDictation = m_dictationArmed && !m_askedForDictation && keepsNoConsent();
        if (m_restoreToken.isEmpty() && !m_accessWanted && !askNowForDictation)
            return;
        m_askedForDictation = m_askedForDictation || askNowForDictation;
        m_accessWanted = false;
        createSession();
    }

    void createSession()
    {
        m_stage = Stage::starting;
        const quint64 run = ++m_run;
        m_portal.createSession(
            kInterface, &m_context, [this, run](const DesktopPortal::Answer& answer, const QString& path) {
                if (run != m_run)
                    return;
                if (path.isEmpty()) {
                    finish(Stage::ended, QStringLiteral("CreateSession failed ") + answer.error);
                    return;
                }
                m_sessionPath = path;
                m_sessionWatch = std::make_unique<QObject>();
                m_portal.watchClosed(path, m_sessionWatch.get(), [this, run] {
                    if (run != m_run || m_stage != Stage::started)
                        return;
                    if (m_keys)
                        m_keys->forgetKeys();
                    finish(Stage::ended, QStringLiteral("the desktop closed the session"));
                });
                selectDevices(run);
            });
    }

    void selectDevices(quint64 run)
    {
        QVariantMap options{{QStringLiteral("types"), kKeyboardDevice}};
        if (m_version >= kPersistenceVersion) {
            options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            if (!m_restoreToken.isEmpty())
                options.insert(QStringLiteral("restore_token"), m_restoreToken);
        }
        // Spent by this attempt whatever comes of it; Start hands out the next one.
        m_restoreToken.clear();
        m_portal.request(kInterface, QStringLiteral("SelectDevices"),
                         {QVariant::fromValue(QDBusObjectPath(m_sessionPath))}, options, &m_context,
                         [this, run](const DesktopPortal::Answer& answer) {
                             if (run != m_run || stepFailed(answer, "SelectDevices"))
                                 return;
                             startSession(run);
                         });
    }

    // A step the desktop did not carry out ends the attempt, and the token it was given is spent.
    bool stepFailed(const DesktopPortal::Answer& answer, const char* step)
    {
        if (answer.response == DesktopPortal::Response::success)
            return false;
        forgetStoredToken();
        finish(answer.response == DesktopPortal::Response::cancelled ? Stage::refused : Stage::ended,
               QLatin1String(step) + QStringLiteral(" not done ") + answer.error);
        return true;
    }

    void startSession(quint64 run)
    {
        m_portal.request(
            kInterface, QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QString()}, {}, &m_context,
            [this, run](const DesktopPortal::Answer& answer) {
                if (run != m_run || stepFailed(answer, "Start"))
                    return;
                // Kept here as well: a session the desktop closes later resumes with it when asked.
                m_restoreToken = answer.results.value(QStringLiteral("restore_token")).toString();
                m_startedWithoutToken = m_restoreToken.isEmpty();
                storeToken(m_restoreToken);
                if ((answer.results.value(QStringLiteral("devices")).toUInt() & kKeyboardDevice) == 0) {
                    finish(Stage::refused, QStringLiteral("the keyboard was not granted"));
                    return;
                }
                m_keys = new PortalKeySender(m_portal, m_sessionPath, [this, run](const QString& error) {
                    if (run == m_run && m_stage == Stage::started)
                        finish(Stage::ended, QStringLiteral("NotifyKeyboardKeycode failed ") + error);
                });
                finish(Stage::started, QStringLiteral("started"));
            });
    }

    void storeToken(const QString& token)
    {
        onKeyring([secrets = &m_secrets, token] {
            if (token.isEmpty())
                secrets->clear(keyringService(), kRestoreTokenAccount);
            else
                secrets->store(keyringService(), kRestoreTokenAccount, token);
        });
    }

    void forgetStoredToken() { storeToken(QString()); }

    void finish(Stage stage, const QString& why)
    {
        log(why, stage == Stage::started ? SystemLog::Level::info : SystemLog::Level::warning);
        if (stage != Stage::started)
            endSession();
        m_stage = stage;
        answerWaiting();
    }

    void answerWaiting()
    {
        const bool granted = m_stage == Stage::started;
        for (const auto& answered : std::exchange(m_waiting, {}))
            answered(granted);
    }

    // The session's keys come up before it is closed.
    void endSession()
    {
        if (m_keys)
            m_keys->windDown();
        else
            m_portal.closeSession(m_sessionPath);
        m_keys = nullptr;
        m_sessionPath.clear();
    }

    DesktopPortal m_portal;
    SecretStore& m_secrets;
    OwnKeyEvents& m_ownKeys;
    std::unique_ptr<KeyRepeatHold> m_repeat;
    QThreadPool m_keyring; // keyring calls wait: one thread keeps them off the GUI thread and in order
    Stage m_stage = Stage::waiting;
    uint m_version = 0;
    bool m_versionRead = false;
    bool m_tokenRead = false;
    bool m_accessWanted = false;
    bool m_dictationArmed = false;
    bool m_askedForDictation = false;
    bool m_startedWithoutToken = false;
    QString m_restoreToken;
    QString m_sessionPath;
    // Answers to an earlier session's calls are dropped.
    quint64 m_run = 0;
    std::vector<std::function<void(bool)>> m_waiting;
    std::unique_ptr<QObject> m_sessionWatch;
    // The started session's keys; it deletes itself once the session has ended.
    QPointer<PortalKeySender> m_keys;
    LazyXDisplay m_display;
    // Owns every pending answer; declared last so that it goes first.
    QObject m_context;
};

} // namespace

std::unique_ptr<KeyInjector> KeyInjector::createPortal(const QDBusConnection& bus, SecretStore& secrets,
                                                       OwnKeyEvents& ownKeys,
                                                       std::unique_ptr<KeyRepeatHold> repeat)
{
    return std::make_unique<PortalKeyInjector>(bus, secrets, ownKeys, std::move(repeat));
}
