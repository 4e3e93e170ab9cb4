#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/FakeDesktopPortal.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

constexpr int kWaitMs = 5'000;
const QString kPushToTalk = QStringLiteral("push-to-talk");
const QString kToggle = QStringLiteral("toggle");

// The hotkey source against the fake desktop on a bus of their own, writing what it reports as a line:
// "P+" push-to-talk down, "T-" toggle up, "b" the binding changed.
class PortalHotkeys : public testing::Test {
protected:
    // As Plasma 5.27 offers its shortcuts: version 1, bound at CreateSession.
    QString offerPlasma()
    {
        FakeDesktopPortal::Setup setup;
        setup.globalShortcutsVersion = 1;
        setup.bindsAtCreateSession = true;
        return offer(setup);
    }

    QString offer(FakeDesktopPortal::Setup setup)
    {
        if (!m_bus.failure().isEmpty())
            return m_bus.failure();
        m_desktop = std::make_unique<FakeDesktopPortal>(m_bus.connect(QStringLiteral("desktop")), setup);
        return m_desktop->failure();
    }

    void start(const QString& pushToTalk = QStringLiteral("ALT+LOGO"),
               const QString& toggle = QStringLiteral("CTRL+SHIFT+D"))
    {
        m_source = HotkeySource::createPortal(m_bus.connect(QStringLiteral("murlowe-%1").arg(++m_starts)),
                                              m_ownKeys);
        m_source->setPreferredTriggers(pushToTalk, toggle);
        QObject::connect(m_source.get(), &HotkeySource::shortcutChanged, m_source.get(),
                         [this](HotkeySource::Shortcut shortcut, bool active) {
                             QString event(
                                 QChar(shortcut == HotkeySource::Shortcut::pushToTalk ? u'P' : u'T'));
                             m_events << event.append(QChar(active ? u'+' : u'-'));
                         });
        QObject::connect(m_source.get(), &HotkeySource::bindingChanged, m_source.get(),
                         [this] { m_events << QStringLiteral("b"); });
        ASSERT_TRUE(m_source->start());
        EXPECT_TRUE(m_source->isListening());
    }

    bool waitForReading(PermissionReading reading)
    {
        return QTest::qWaitFor([&] { return m_source->reading() == reading; }, kWaitMs);
    }
    bool waitForEvents(const QString& events)
    {
        return QTest::qWaitFor([&] { return m_events.join(u' ') == events; }, kWaitMs);
    }
    QString events() const { return m_events.join(u' '); }

    PrivateBus m_bus;
    int m_starts = 0;
    OwnKeyEvents m_ownKeys;
    std::unique_ptr<FakeDesktopPortal> m_desktop;
    std::unique_ptr<HotkeySource> m_source;
    QStringList m_events;
};

constexpr PermissionReading kBound{PermissionState::granted, PermissionIssue::none};
constexpr PermissionReading kRefused{PermissionState::denied, PermissionIssue::shortcutsUnbound};
constexpr PermissionReading kNotYetBound{PermissionState::undetermined, PermissionIssue::shortcutsUnbound};
constexpr PermissionReading kCommandLine{PermissionState::granted, PermissionIssue::commandLineActions};

TEST_F(PortalHotkeys, BindsBothShortcutsInOneSessionWithTheUsersTriggers)
{
    MURLOWE_REQUIRE(offer({}));
    start();
    ASSERT_TRUE(waitForReading(kBound)) << events().toStdString();
    EXPECT_EQ(m_source->mechanism(), HotkeySource::Mechanism::desktopShortcuts);
    EXPECT_EQ(m_desktop->calls(QStringLiteral("CreateSession")).size(), 1);
    const QList<FakeDesktopPortal::Call> binds = m_desktop->calls(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(binds.size(), 1);
    EXPECT_EQ(m_desktop->shortcutDialogs(), 1);
    EXPECT_EQ(m_desktop->boundTrigger(kPushToTalk), QStringLiteral("Alt+Super"));
    EXPECT_EQ(m_desktop->boundTrigger(kToggle), QStringLiteral("Ctrl+Shift+D"));
    // What the desktop says it bound, not what was asked for.
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::pushToTalk), QStringLiteral("Alt+Super"));
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::toggle), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_TRUE(m_source->canConfigureShortcuts());
    EXPECT_TRUE(m_events.contains(QStringLiteral("b")));

    // A desktop that knows the shortcuts binds them at the next start without a dialog.
    m_source.reset();
    m_events.clear();
    start();
    ASSERT_TRUE(waitForReading(kBound));
    EXPECT_EQ(m_desktop->shortcutDialogs(), 1);
    EXPECT_EQ(m_desktop->calls(QStringLiteral("CreateSession")).size(), 2);
}

TEST_F(PortalHotkeys, ActivatedAndDeactivatedArePressAndRelease)
{
    MURLOWE_REQUIRE(offer({}));
    start();
    ASSERT_TRUE(waitForReading(kBound));
    m_events.clear();
    m_desktop->activate(kPushToTalk);
    m_desktop->deactivate(kPushToTalk);
    m_desktop->activate(kToggle);
    m_desktop->deactivate(kToggle);
    EXPECT_TRUE(waitForEvents(QStringLiteral("P+ P- T+ T-"))) << events().toStdString();

    // A push-to-talk held when the desktop ends the session is let go.
    m_events.clear();
    m_desktop->activate(kPushToTalk);
    ASSERT_TRUE(waitForEvents(QStringLiteral("P+")));
    m_desktop->closeSessions();
    EXPECT_TRUE(waitForEvents(QStringLiteral("P+ P- b"))) << events().toStdString();
    EXPECT_EQ(m_source->reading(), kRefused);
    EXPECT_TRUE(m_source->boundTrigger(HotkeySource::Shortcut::pushToTalk).isEmpty());
}

// The desktop binds the toggle to Control+Shift, which a terminal's Control+Shift+V holds: the program's
// own paste sets it off, and the program must not take that for the user's shortcut.
TEST_F(PortalHotkeys, TheProgramsOwnPasteSetsOffNoShortcut)
{
    MURLOWE_REQUIRE(offer({}));
    QSet<int> held;
    QObject::connect(m_desktop.get(), &FakeDesktopPortal::keycodeNotified, m_desktop.get(),
                     [&](int keycode, bool pressed) {
                         const bool wasDown = held.contains(KEY_LEFTCTRL) && held.contains(KEY_LEFTSHIFT);
                         if (pressed)
                             held.insert(keycode);
                         else
                             held.remove(keycode);
                         const bool down = held.contains(KEY_LEFTCTRL) && held.contains(KEY_LEFTSHIFT);
                         if (down != wasDown)
                             down ? m_desktop->activate(kToggle) : m_desktop->deactivate(kToggle);
                     });
    start();
    ASSERT_TRUE(waitForReading(kBound));
    MemorySecrets secrets;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createPortal(
        m_bus.connect(QStringLiteral("murlowe-keys")), secrets, m_ownKeys, KeyRepeatHold::none());
    bool granted = false;
    keys->requestAccess([&](bool answer) { granted = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted; }, kWaitMs));
    m_events.clear();

    ASSERT_TRUE(keys->pastePressed(PasteChord::controlShiftV));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().size() == 6; }, kWaitMs));
    // The user's shortcut once the paste is over; the desktop's signals come in order, so once it is
    // heard, so is what the paste set off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_ownKeys.isChordUnderWay(); }, kWaitMs));
    m_desktop->activate(kPushToTalk);
    m_desktop->deactivate(kPushToTalk);
    EXPECT_TRUE(waitForEvents(QStringLiteral("P+ P-"))) << events().toStdString();
}

TEST_F(PortalHotkeys, FollowsATriggerTheDesktopRebinds)
{
    MURLOWE_REQUIRE(offer({}));
    start();
    ASSERT_TRUE(waitForReading(kBound));
    m_events.clear();
    m_desktop->rebind(kToggle, QStringLiteral("Super+F9"));
    ASSERT_TRUE(waitForEvents(QStringLiteral("b"))) << events().toStdString();
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::toggle), QStringLiteral("Super+F9"));
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::pushToTalk), QStringLiteral("Alt+Super"));
    EXPECT_EQ(m_source->reading(), kBound);
}

TEST_F(PortalHotkeys, RefusedShortcutsAreDeniedUntilBoundAgain)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->shortcutsAnswer = FakeDesktopPortal::Answer::refuse;
    start();
    ASSERT_TRUE(waitForReading(kRefused));
    EXPECT_TRUE(m_source->boundTrigger(HotkeySource::Shortcut::pushToTalk).isEmpty());
    EXPECT_FALSE(m_source->canConfigureShortcuts());

    // Nothing bound to configure: the fix binds again, in a new session since a session binds once.
    m_desktop->shortcutsAnswer = FakeDesktopPortal::Answer::grant;
    m_source->configureShortcuts(QStringLiteral("x11:1c00007"));
    ASSERT_TRUE(waitForReading(kBound));
    const QList<FakeDesktopPortal::Call> binds = m_desktop->calls(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(binds.size(), 2);
    EXPECT_EQ(binds[1].arguments.value(2).toString(), QStringLiteral("x11:1c00007"));
    EXPECT_EQ(m_desktop->calls(QStringLiteral("Close")).size(), 1); // the first session
    EXPECT_EQ(m_desktop->shortcutDialogs(), 2);
    // The new session came once the first was closed: it has the same token, and with it the same path.
    QStringList order;
    for (const FakeDesktopPortal::Call& call : m_desktop->calls())
        if (call.method == QLatin1String("CreateSession") || call.method == QLatin1String("Close"))
            order << call.method;
    EXPECT_EQ(order.join(u' '), QStringLiteral("CreateSession Close CreateSession"));
}

// The token names the desktop's set of our shortcuts where the desktop keeps one per token (Plasma 5.27):
// each session has the same, at every start, and waits for the one before it to be closed.
TEST_F(PortalHotkeys, EverySessionHasTheSameTokenAndComesOnceTheOneBeforeIsClosed)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->answerSessionClosesLate = true;
    start();
    ASSERT_TRUE(waitForReading(kBound));
    m_events.clear();
    m_source->stop();
    ASSERT_TRUE(m_source->start());
    // Stopped, probing, binding: it would have asked by now.
    ASSERT_TRUE(waitForEvents(QStringLiteral("b b b"))) << events().toStdString();
    EXPECT_EQ(m_desktop->calls(QStringLiteral("Close")).size(), 1);
    EXPECT_EQ(m_desktop->calls(QStringLiteral("CreateSession")).size(), 1) << "the path is still taken";
    m_desktop->answerHeldSessionCloses();
    ASSERT_TRUE(waitForReading(kBound)) << events().toStdString();
    EXPECT_EQ(m_desktop->calls(QStringLiteral("CreateSession")).size(), 2);

    m_desktop->answerSessionClosesLate = false;
    m_source.reset();
    start();
    ASSERT_TRUE(waitForReading(kBound));
    QSet<QString> tokens;
    for (const FakeDesktopPortal::Call& call : m_desktop->calls(QStringLiteral("CreateSession")))
        tokens.insert(call.options.value(QStringLiteral("session_handle_token")).toString());
    EXPECT_EQ(tokens.size(), 1) << tokens.values().join(u' ').toStdString();
}

// Plasma 5.27 binds at CreateSession and opens its settings at each BindShortcuts: the shortcuts are bound
// at start without them, and the hotkey card opens them on the same session. A trigger of modifiers alone
// it binds to no key, which leaves that shortcut unbound.
TEST_F(PortalHotkeys, ADesktopThatBindsAtCreateSessionOpensItsSettingsOnlyWhenAsked)
{
    MURLOWE_REQUIRE(offerPlasma());
    start(QStringLiteral("ALT+LOGO"), QStringLiteral("CTRL+ALT+D"));
    ASSERT_TRUE(waitForReading(kBound)) << events().toStdString();
    EXPECT_TRUE(m_desktop->calls(QStringLiteral("BindShortcuts")).isEmpty());
    EXPECT_EQ(m_desktop->shortcutSettingsOpened(), 0);
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::toggle), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::pushToTalk), QString());

    m_source->configureShortcuts(QStringLiteral("x11:1c00007"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->shortcutSettingsOpened() == 1; }, kWaitMs));
    const FakeDesktopPortal::Call bind = m_desktop->calls(QStringLiteral("BindShortcuts")).constLast();
    EXPECT_EQ(bind.arguments.value(2).toString(), QStringLiteral("x11:1c00007"));
    EXPECT_EQ(m_desktop->calls(QStringLiteral("CreateSession")).size(), 1);
    ASSERT_TRUE(waitForReading(kBound));
}

TEST_F(PortalHotkeys, ShortcutsListedWithoutAKeyAreUnboundUntilTheUserBindsOne)
{
    MURLOWE_REQUIRE(offerPlasma());
    start(QStringLiteral("ALT+LOGO"), QStringLiteral("CTRL+SHIFT"));
    ASSERT_TRUE(waitForReading(kRefused)) << events().toStdString();
    m_desktop->rebind(kPushToTalk, QStringLiteral("Ctrl+Alt+D"));
    ASSERT_TRUE(waitForReading(kBound));
    EXPECT_EQ(m_source->boundTrigger(HotkeySource::Shortcut::pushToTalk), QStringLiteral("Ctrl+Alt+D"));
}

struct Configuring {
    const char* name;
    uint version;
    const char* expectedCall; // what the hotkey card's button asks of the desktop
    int parentWindowArgument;
    bool canConfigure;
};

class ConfiguringShortcuts : public PortalHotkeys, public testing::WithParamInterface<Configuring> {};

TEST_P(ConfiguringShortcuts, OpensTheDesktopsDialogWhereItHasOne)
{
    FakeDesktopPortal::Setup setup;
    setup.globalShortcutsVersion = GetParam().version;
    MURLOWE_REQUIRE(offer(setup));
    start();
    ASSERT_TRUE(waitForReading(kBound));
    EXPECT_EQ(m_source->canConfigureShortcuts(), GetParam().canConfigure);
    const QString method = QString::fromLatin1(GetParam().expectedCall);
    const qsizetype before = m_desktop->calls(method).size();
    m_source->configureShortcuts(QStringLiteral("x11:1c00007"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->calls(method).size() == before + 1; }, kWaitMs));
    EXPECT_EQ(
        m_desktop->calls(method).constLast().arguments.value(GetParam().parentWindowArgument).toString(),
        QStringLiteral("x11:1c00007"));
    ASSERT_TRUE(waitForReading(kBound));
}

INSTANTIATE_TEST_SUITE_P(Portal, ConfiguringShortcuts,
                         // Version 1 has no dialog: the shortcuts are bound again in a new session.
                         testing::Values(Configuring{"Version2", 2, "ConfigureShortcuts", 1, true},
                                         Configuring{"Version1", 1, "BindShortcuts", 2, false}),
                         [](const testing::TestParamInfo<Configuring>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PortalHotkeys, WithoutAShortcutsPortalTheCommandLineActionsStandIn)
{
    FakeDesktopPortal::Setup setup;
    setup.globalShortcuts = false;
    MURLOWE_REQUIRE(offer(setup));
    start();
    ASSERT_TRUE(waitForReading(kCommandLine)) << events().toStdString();
    EXPECT_EQ(m_source->mechanism(), HotkeySource::Mechanism::commandLine);
    EXPECT_TRUE(m_source->isListening());
    EXPECT_FALSE(m_source->canConfigureShortcuts());
    EXPECT_TRUE(m_desktop->calls(QStringLiteral("CreateSession")).isEmpty());
}

// Another desktop's backend, installed beside this desktop's own, offers the interface and makes no
// session: the command-line actions stand in, rather than a shortcut the user can never get bound.
TEST_F(PortalHotkeys, APortalThatMakesNoSessionLeavesItToTheCommandLineActions)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->refuseShortcutSessions = true;
    start();
    ASSERT_TRUE(waitForReading(kCommandLine)) << events().toStdString();
    EXPECT_EQ(m_source->mechanism(), HotkeySource::Mechanism::commandLine);
    EXPECT_TRUE(m_source->isListening());
    EXPECT_FALSE(m_source->canConfigureShortcuts());
    EXPECT_TRUE(m_desktop->calls(QStringLiteral("BindShortcuts")).isEmpty());
}

// The first run and the home screen name the way before the hotkeys are armed: the source learns it
// without starting, and asks the desktop to bind nothing.
TEST_F(PortalHotkeys, TheWayIsKnownBeforeListeningStarts)
{
    FakeDesktopPortal::Setup setup;
    setup.globalShortcuts = false;
    MURLOWE_REQUIRE(offer(setup));
    m_source = HotkeySource::createPortal(m_bus.connect(QStringLiteral("murlowe")), m_ownKeys);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_source->mechanism() == HotkeySource::Mechanism::commandLine; },
                                kWaitMs));
    EXPECT_FALSE(m_source->isListening());
    EXPECT_TRUE(m_desktop->calls(QStringLiteral("CreateSession")).isEmpty());
}

TEST_F(PortalHotkeys, WithoutAnyPortalTheCommandLineActionsStandIn)
{
    MURLOWE_REQUIRE(m_bus.failure());
    start();
    ASSERT_TRUE(waitForReading(kCommandLine));
    EXPECT_EQ(m_source->mechanism(), HotkeySource::Mechanism::commandLine);
}

TEST_F(PortalHotkeys, ADialogLeftOpenNeitherBlocksNorOutlivesTheSource)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->shortcutsAnswer = FakeDesktopPortal::Answer::leaveOpen;
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->openDialogs() == 1; }, kWaitMs));
    EXPECT_EQ(m_source->reading(), kNotYetBound);
    m_source->stop();
    EXPECT_FALSE(m_source->isListening());
    m_source.reset();
    // The request and the session are closed on the desktop's side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->openDialogs() == 0; }, kWaitMs));
    QStringList closed;
    for (const FakeDesktopPortal::Call& call : m_desktop->calls(QStringLiteral("Close")))
        closed << call.interface;
    closed.sort();
    EXPECT_EQ(closed, (QStringList{QStringLiteral("org.freedesktop.portal.Request"),
                                   QStringLiteral("org.freedesktop.portal.Session")}));
}

// The program's hotkeys and paste share one connection, which names the program to the portal before
// anything else: the portal takes only a first registration that comes before any portal call.
TEST(PortalRegistry, TheProgramNamesItselfOnceBeforeItsFirstPortalCall)
{
    PrivateBus bus;
    MURLOWE_REQUIRE(bus.failure());
    FakeDesktopPortal desktop(bus.connect(QStringLiteral("desktop")));
    MURLOWE_REQUIRE(desktop.failure());
    const QDBusConnection program = bus.connect(QStringLiteral("murlowe"));
    MemorySecrets secrets;
    OwnKeyEvents ownKeys;
    const std::unique_ptr<HotkeySource> hotkeys = HotkeySource::createPortal(program, ownKeys);
    const std::unique_ptr<KeyInjector> keys =
        KeyInjector::createPortal(program, secrets, ownKeys, KeyRepeatHold::none());
    ASSERT_TRUE(hotkeys->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys->reading() == kBound; }, kWaitMs));

    EXPECT_EQ(desktop.registeredAppId(program.baseService()), QStringLiteral("murlowe"));
    QStringList calls;
    for (const FakeDesktopPortal::Call& call : desktop.calls())
        if (call.sender == program.baseService())
            calls << call.method;
    EXPECT_EQ(calls.value(0), QStringLiteral("Register"));
}

} // namespace
