#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SystemLog.h"
#include "tests/platform/PasteChordPrinter.h"
#include "tests/support/ClipboardKeeper.h"
#include "tests/support/DictationRig.h"
#include "tests/support/FakeDesktopPortal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TerminalReader.h"
#include "tests/support/TerminalWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/wayland/TerminalFront.h"
#include "tests/support/wayland/TestSession.h"
#include "tests/support/wayland/WaylandTextClient.h"
#include "tests/support/wayland/WaylandVirtualKeyboard.h"
#include "tests/wayland/WaylandProgramTest.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The built program in a Wayland session (tools/test-env --wayland: a headless sway with XWayland):
// a native Wayland window in front, the desktop's portal played in this process, the hotkey from
// the portal's shortcuts or from the command-line actions the desktop's key bindings run, speech
// from the virtual microphone, and the text typed into the Wayland window through the keys the
// program sends the portal, which a virtual keyboard of the compositor presses as a desktop does.
namespace {

constexpr int kStepMs = ProgramUser::kStepMs;

// evdev codes, as the portal's NotifyKeyboardKeycode carries them.
constexpr quint32 kKeyH = 35;
constexpr quint32 kKeyI = 23;
constexpr quint32 kKeyLeftShift = 42;
constexpr quint32 kKeyLeftControl = 29;
constexpr quint32 kKeyV = 47;

const TestSession kWayland{"wayland", "Wayland"};

// The compositor's keyboard through which the desktop's portal types: shifted and plain keys reach
// the focused native window.
TEST(WaylandSessionTest, TheVirtualKeyboardTypesIntoTheFocusedNativeWindow)
{
    MURLOWE_REQUIRE(kWayland.missing());
    WaylandVirtualKeyboard keyboard;
    ASSERT_EQ(keyboard.missing(), QString());
    WaylandTextClient front;
    ASSERT_TRUE(front.startFocused(kStepMs)) << front.why().toStdString();

    struct Stroke {
        quint32 keycode;
        bool pressed;
    };
    for (const Stroke stroke : {Stroke{kKeyLeftShift, true}, Stroke{kKeyH, true}, Stroke{kKeyH, false},
                                Stroke{kKeyLeftShift, false}, Stroke{kKeyI, true}, Stroke{kKeyI, false}})
        keyboard.key(stroke.keycode, stroke.pressed);
    EXPECT_TRUE(front.waitForText(QStringLiteral("Hi"), kStepMs)) << front.why().toStdString();
}

// The program's clipboard, set by this X client of XWayland while a native window has the focus, is
// what that window pastes with the keyboard's Ctrl+V: the compositor's own clipboard is set too.
TEST(WaylandSessionTest, TheNativeWindowInFrontPastesWhatTheProgramsClipboardHolds)
{
    MURLOWE_REQUIRE(kWayland.missing());
    WaylandVirtualKeyboard keyboard;
    ASSERT_EQ(keyboard.missing(), QString());
    WaylandTextClient front;
    ASSERT_TRUE(front.startFocused(kStepMs)) << front.why().toStdString();
    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();

    clipboard->setText(QStringLiteral("Привет, world."));
    keyboard.key(kKeyLeftControl, true);
    keyboard.key(kKeyV, true);
    keyboard.key(kKeyV, false);
    keyboard.key(kKeyLeftControl, false);
    EXPECT_TRUE(front.waitForText(QStringLiteral("Привет, world."), kStepMs)) << front.why().toStdString();
}

// The paste as the program sends it where the compositor offers the virtual keyboard: nothing to
// consent to, and each chord a native window pastes with lands there, modifiers included.
TEST(WaylandSessionTest, TheProgramPastesThroughTheCompositorsVirtualKeyboardWithoutConsent)
{
    MURLOWE_REQUIRE(kWayland.missing());
    const LogCapture capture;
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys =
        KeyInjector::createForSession(SecretStore::system(), ownKeys, KeyRepeatHold::none());
    EXPECT_EQ(keys->reading(), (PermissionReading{PermissionState::granted, PermissionIssue::none}))
        << capture.lines().join(QLatin1Char('\n')).toStdString();
    WaylandTextClient front;
    ASSERT_TRUE(front.startFocused(kStepMs)) << front.why().toStdString();
    // A native window the chord table does not know pastes on Ctrl+V.
    EXPECT_EQ(keys->focusedWindowPasteChord(), PasteChord::controlV);
    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();

    struct Paste {
        PasteChord chord;
        QString text;
        QString fieldAfter;
    };
    for (const Paste& paste :
         {Paste{PasteChord::controlV, QStringLiteral("Привет,"), QStringLiteral("Привет,")},
          Paste{PasteChord::shiftInsert, QStringLiteral(" world."), QStringLiteral("Привет, world.")}}) {
        clipboard->setText(paste.text);
        EXPECT_TRUE(keys->pastePressed(paste.chord));
        EXPECT_TRUE(front.waitForText(paste.fieldAfter, kStepMs)) << front.why().toStdString();
    }
    // A paste that may no longer go when its keys are due sends none: the next lands right after the last.
    std::optional<bool> told;
    EXPECT_TRUE(keys->pastePressed(
        PasteChord::controlV, [&told](bool all) { told = all; }, [] { return false; }));
    EXPECT_EQ(told, false);
    clipboard->setText(QStringLiteral(" Пока."));
    EXPECT_TRUE(keys->pastePressed(PasteChord::controlV));
    EXPECT_TRUE(front.waitForText(QStringLiteral("Привет, world. Пока."), kStepMs))
        << front.why().toStdString();
}

// An XWayland window in front: its class chooses the chord (xterm pastes on Shift+Insert), which
// the compositor hands XWayland with the program's keymap. The text is on the X clipboard alone: with
// the compositor's selection set as well by this one process, sway 1.7's XWayland paste never
// landed and XWayland went down, whichever keymap typed the chord.
TEST(WaylandSessionTest, AnXWaylandWindowGetsTheChordOfItsClassThroughTheCompositorsVirtualKeyboard)
{
    MURLOWE_REQUIRE(kWayland.missing());
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createWaylandKeyboard(ownKeys);
    ASSERT_TRUE(keys->isAvailable());
    WaylandTextClient front(QStringLiteral("xterm"));
    ASSERT_TRUE(front.startFocused(kStepMs)) << front.why().toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral("Привет, world."));

    const PasteChord chord = keys->focusedWindowPasteChord();
    EXPECT_EQ(chord, PasteChord::shiftInsert);
    EXPECT_TRUE(keys->pastePressed(chord));
    EXPECT_TRUE(front.waitForText(QStringLiteral("Привет, world."), kStepMs)) << front.why().toStdString();
}

// The program's clipboard as a dictation sets it, pasted with the chord of the window in front by
// X clients of XWayland: a Qt window, then a terminal (Ctrl+Shift+V), whose shell reads exactly the
// text's bytes. Each gets the exact text, and X clients can still read the clipboard afterwards.
TEST(WaylandSessionTest, XWaylandWindowsAndTerminalsPasteWhatTheProgramsClipboardHolds)
{
    MURLOWE_REQUIRE(kWayland.missing());
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createWaylandKeyboard(ownKeys);
    ASSERT_TRUE(keys->isAvailable());
    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();

    const QString windowText = QStringLiteral("Привет, world.");
    {
        WaylandTextClient front(QStringLiteral("murlowe-x-window"));
        ASSERT_TRUE(front.startFocused(kStepMs)) << front.why().toStdString();
        clipboard->setText(windowText);
        EXPECT_TRUE(keys->pastePressed(keys->focusedWindowPasteChord()));
        EXPECT_TRUE(front.waitForText(windowText, kStepMs))
            << "the X window has \"" << front.text().toStdString() << "\"";
        EXPECT_EQ(ClipboardKeeper::readClipboard(kStepMs), windowText);
    }

    const QString terminalText = QStringLiteral("Привет из Murlowe: echo $HOME ёж");
    QTemporaryDir dir;
    const TerminalReader reader(dir.path(), terminalText.toUtf8().size());
    ASSERT_TRUE(reader.written());
    // GTK would open a native Wayland window: the terminal is to be an X client.
    const ScopedVariable gtkOnX("GDK_BACKEND", QByteArrayLiteral("x11"));
    TerminalWindow terminal(
        QStringLiteral("lxterminal"),
        {QStringLiteral("--no-remote"), QStringLiteral("-e"), QStringLiteral("sh '%1'").arg(reader.script())},
        QStringLiteral("Lxterminal"));
    MURLOWE_REQUIRE(terminal.missing());
    ASSERT_TRUE(terminal.open(kStepMs)) << "lxterminal did not open or take the focus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.ready(); }, kStepMs)) << "the shell did not start";
    clipboard->setText(terminalText);
    // The compositor makes the terminal the active window once it has mapped it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys->focusedWindowPasteChord() == PasteChord::controlShiftV; },
                                kStepMs));
    const PasteChord chord = keys->focusedWindowPasteChord();
    EXPECT_TRUE(keys->pastePressed(chord));
    EXPECT_EQ(reader.waitForReceived(kStepMs), terminalText);
    // The terminal closes once its shell has read the text, and the compositor lets X clients read
    // the clipboard only while an X window has the keyboard.
    WaylandTextClient reading(QStringLiteral("murlowe-x-window"));
    ASSERT_TRUE(reading.startFocused(kStepMs)) << reading.why().toStdString();
    EXPECT_EQ(ClipboardKeeper::readClipboard(kStepMs), terminalText);
}

class NativeTerminalPasteTest : public testing::TestWithParam<TerminalFront::Terminal> {};

// A terminal that is a native Wayland window pastes on Ctrl+Shift+V: Ctrl+V would give its shell
// the single byte 0x16. The compositor's list of windows tells the program which one is in front;
// a dictation then arrives at the shell as exactly its text and is told as pasted.
TEST_P(NativeTerminalPasteTest, ADictationArrivesAtTheShellAsTypedText)
{
    MURLOWE_REQUIRE(kWayland.missing());
    const QString text = QStringLiteral("Привет из Murlowe: echo $HOME ёж");
    TerminalFront terminal(GetParam(), text.toUtf8().size());
    MURLOWE_REQUIRE(terminal.missing());
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createWaylandKeyboard(ownKeys);
    ASSERT_TRUE(keys->isAvailable());
    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();

    ASSERT_TRUE(terminal.open(kStepMs)) << terminal.why().toStdString();
    // The compositor activates the terminal once it has mapped its window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys->focusedWindowPasteChord() == PasteChord::controlShiftV; },
                                kStepMs))
        << GetParam().name << ": the chord stayed "
        << testing::PrintToString(keys->focusedWindowPasteChord());

    DictationRig rig(*clipboard, *keys);
    rig.dictate(text);
    EXPECT_EQ(terminal.waitForArrival(kStepMs), text) << GetParam().name;
    ASSERT_TRUE(rig.toasts().current());
    EXPECT_EQ(rig.toasts().current()->kind, Toast::Kind::Success);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, NativeTerminalPasteTest,
    testing::Values(TerminalFront::Terminal{"foot", "foot", {}},
                    TerminalFront::Terminal{
                        "vte", "lxterminal", {QStringLiteral("--no-remote"), QStringLiteral("-e")}, true}),
    [](const testing::TestParamInfo<TerminalFront::Terminal>& testInfo) { return testInfo.param.name; });

// Where the compositor's clipboard cannot be set (no data-control, as on GNOME; here a display that
// does not answer), the X clipboard still is, and the log says once why native windows may not see it.
TEST(WaylandSessionTest, WithoutTheCompositorsClipboardTheXClipboardIsSetAndTheLogSaysSoOnce)
{
    MURLOWE_REQUIRE(kWayland.missing());
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "murlowe-no-such-display");
    const LogCapture capture;
    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    clipboard->setText(QStringLiteral("First."));
    clipboard->setText(QStringLiteral("Second."));
    const QStringList lines = capture.lines();
    qputenv("WAYLAND_DISPLAY", display);

    EXPECT_EQ(lines.filter(QStringLiteral("native Wayland applications may not see")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Second."));
}

// The portal's name is held by this test's own connection from its start to its end, so that a call
// made while no case plays the portal (the previous case's program ending its session) gets an error
// rather than starting the installed xdg-desktop-portal, which would then keep the name from the next
// case's portal.
const QString kPortalConnection = QStringLiteral("wayland-portal");

class PortalNameHeld final : public testing::Environment {
public:
    void SetUp() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kPortalConnection);
        m_held = bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(kPortalConnection); }
    bool held() const { return m_held; }

private:
    bool m_held = false;
};

PortalNameHeld* const g_portalName =
    static_cast<PortalNameHeld*>(testing::AddGlobalTestEnvironment(new PortalNameHeld));

class WaylandEndToEndTest : public WaylandProgramTest {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(kWayland.missing());
        MURLOWE_REQUIRE(m_keyboard.missing());
        WaylandProgramTest::SetUp();
    }

    // The desktop's portal, with or without its shortcuts and its remote desktop; the keys it is
    // asked to press go to the compositor's keyboard. Where it has the remote desktop, the program
    // pastes through it as on a desktop whose compositor offers no virtual keyboard of its own.
    void startPortal(FakeDesktopPortal::Setup setup)
    {
        if (setup.remoteDesktop) {
            m_program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_PASTE_THROUGH_PORTAL"),
                                          QStringLiteral("1"));
        }
        ASSERT_TRUE(g_portalName->held()) << "another portal owns org.freedesktop.portal.Desktop";
        m_portal = std::make_unique<FakeDesktopPortal>(QDBusConnection(kPortalConnection), setup);
        ASSERT_EQ(m_portal->failure(), QString());
        QObject::connect(m_portal.get(), &FakeDesktopPortal::keycodeNotified, &m_keyboard,
                         [this](int keycode, bool pressed) { m_keyboard.key(quint32(keycode), pressed); });
    }

    // The paste keys the program sent, for a dictation where nothing arrived.
    std::string keysSent() const
    {
        return ", the paste keys sent: " +
               std::to_string(m_portal->calls(QStringLiteral("NotifyKeyboardKeycode")).size());
    }

    WaylandVirtualKeyboard m_keyboard;
    std::unique_ptr<FakeDesktopPortal> m_portal;
};

// The desktop binds the shortcuts: push-to-talk goes down and up through the portal, and the text
// arrives in the native window in front.
TEST_F(WaylandEndToEndTest, ThePortalsShortcutDictatesIntoTheNativeWindowInFront)
{
    ASSERT_NO_FATAL_FAILURE(startPortal({}));
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("wayland-portal")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m_portal->boundTrigger(QStringLiteral("push-to-talk")).isEmpty(); }, kStepMs))
        << m_user.log();

    const QString arrived = dictate([&] { m_portal->activate(QStringLiteral("push-to-talk")); },
                                    [&] { m_portal->deactivate(QStringLiteral("push-to-talk")); },
                                    QStringLiteral("wayland-portal"), [this] { return keysSent(); });
    EXPECT_EQ(arrived, scriptedText());
    EXPECT_EQ(m_program.historyTexts(), QStringList{scriptedText()});
}

// A desktop without the shortcuts portal (sway, GNOME before 48): its own key bindings run the
// command-line actions, and the paste still goes through the remote-desktop portal.
TEST_F(WaylandEndToEndTest, CommandLineActionsDictateWhereTheDesktopHasNoShortcutsPortal)
{
    ASSERT_NO_FATAL_FAILURE(startPortal({.globalShortcuts = false}));
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("wayland-command-line")));
    EXPECT_TRUE(m_program.waitForLine(QStringLiteral("the command-line actions stand in"), kStepMs))
        << m_user.log();
    EXPECT_TRUE(m_portal->calls(QStringLiteral("BindShortcuts")).isEmpty());

    const QString arrived =
        dictateByCommandLine(QStringLiteral("wayland-command-line"), [this] { return keysSent(); });
    EXPECT_EQ(arrived, scriptedText());
}

// sway as it is: its portal (xdg-desktop-portal-wlr) has neither the shortcuts nor the remote
// desktop. It is played here, so that no installed xdg-desktop-portal is started in its place (1.16
// would export RemoteDesktop through a GNOME backend that cannot serve sway). The command-line
// actions dictate, and the program types the paste through the compositor's virtual keyboard,
// with no consent asked.
TEST_F(WaylandEndToEndTest, TheCompositorsVirtualKeyboardPastesWhereTheDesktopHasNoPortal)
{
    ASSERT_NO_FATAL_FAILURE(startPortal({.globalShortcuts = false, .remoteDesktop = false}));
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("wayland-virtual-keyboard"), {}, PasteConsent::notNeeded));
    EXPECT_TRUE(
        m_program.waitForLine(QStringLiteral("paste through the compositor's virtual keyboard"), kStepMs))
        << m_user.log();

    const QString arrived = dictateByCommandLine(QStringLiteral("wayland-virtual-keyboard"));
    EXPECT_EQ(arrived, scriptedText());
    EXPECT_TRUE(m_portal->calls(QStringLiteral("CreateSession")).isEmpty());
}

// A call to the portal while no case plays it, as a program ending late makes, starts no installed
// portal in its place: the next case still plays it.
TEST_F(WaylandEndToEndTest, ACallWhileNoCasePlaysThePortalStartsNoOther)
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll")));
    ASSERT_NO_FATAL_FAILURE(startPortal({}));
}

} // namespace
