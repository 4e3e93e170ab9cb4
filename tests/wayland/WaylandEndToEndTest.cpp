#include "Murlowe/engines/ModelLocations.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SystemLog.h"
#include "tests/support/FakeDesktopPortal.h"
#include "tests/support/FakeService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/support/wayland/WaylandTextClient.h"
#include "tests/support/wayland/WaylandVirtualKeyboard.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

// The built program in a Wayland session (tools/test-env --wayland: a headless sway with XWayland):
// a native Wayland window in front, the hotkey from the command-line actions the desktop's key
// bindings run (or the shortcuts of a desktop portal played in this process), speech from the
// virtual microphone, and the text typed into the Wayland window through the compositor's virtual
// keyboard: the program's own, or the one the played portal presses the program's keys with.
namespace {

constexpr int kStepMs = ProgramUser::kStepMs;
constexpr int kDictationMs = ProgramUser::kDictationMs;
const QString kPassword = QStringLiteral("Quiet-Harbour-42");

// evdev codes, as the portal's NotifyKeyboardKeycode carries them.
constexpr quint32 kKeyH = 35;
constexpr quint32 kKeyI = 23;
constexpr quint32 kKeyLeftShift = 42;
constexpr quint32 kKeyLeftControl = 29;
constexpr quint32 kKeyV = 47;

QString scriptedText()
{
    return QString::fromLatin1(TinyWhisperModel::kScriptedText).trimmed();
}

// Why this is not a Wayland session the test can use, or empty.
QString missingWayland()
{
    const QString notStarted = qEnvironmentVariable("MURLOWE_TEST_NO_WAYLAND");
    if (!notStarted.isEmpty())
        return QStringLiteral("no Wayland session: ") + notStarted;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no Wayland session (run it through tools/test-env --wayland)");
    return {};
}

// A picture of the compositor's whole output, when MURLOWE_SHOTS_DIR names a folder.
void shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
    if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("grim")).isEmpty())
        return;
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("grim"), {QDir(folder).filePath(name + QStringLiteral(".png"))});
}

// The compositor's keyboard through which the desktop's portal types: shifted and plain keys reach
// the focused native window.
TEST(WaylandSessionTest, TheVirtualKeyboardTypesIntoTheFocusedNativeWindow)
{
    MURLOWE_REQUIRE(missingWayland());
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
    MURLOWE_REQUIRE(missingWayland());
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
    MURLOWE_REQUIRE(missingWayland());
    const LogCapture capture;
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createForSession(SecretStore::system(), ownKeys);
    EXPECT_EQ(keys->reading(), (PermissionReading{PermissionState::granted, PermissionIssue::none}))
        << capture.lines().join(QLatin1Char('\n')).toStdString();
    WaylandTextClient front;
    ASSERT_TRUE(front.startFocused(kStepMs)) << front.why().toStdString();
    // A native window's class is not the X server's to tell.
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
}

// An XWayland window in front: its class chooses the chord (xterm pastes on Shift+Insert), which
// the compositor hands XWayland with the program's keymap. The text is on the X clipboard alone: with
// the compositor's selection set as well by this one process, sway 1.7's XWayland paste never
// landed and XWayland went down, whichever keymap typed the chord.
TEST(WaylandSessionTest, AnXWaylandWindowGetsTheChordOfItsClassThroughTheCompositorsVirtualKeyboard)
{
    MURLOWE_REQUIRE(missingWayland());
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

// Where the compositor's clipboard cannot be set (no data-control, as on GNOME; here a display that
// does not answer), the X clipboard still is, and the log says once why native windows may not see it.
TEST(WaylandSessionTest, WithoutTheCompositorsClipboardTheXClipboardIsSetAndTheLogSaysSoOnce)
{
    MURLOWE_REQUIRE(missingWayland());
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

class WaylandEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(missingWayland());
        MURLOWE_REQUIRE(m_user.missing());
        MURLOWE_REQUIRE(m_keyboard.missing());
        ASSERT_TRUE(m_service.start());
        // Each case is a first start on this desktop: no consent kept from another.
        SecretStore::system().clear(QStringLiteral(MURLOWE_KEYCHAIN_SERVICE),
                                    QStringLiteral("remote_desktop_restore_token"));
        // The recognition model is in place: preparing it only warms it up. The model server is
        // there as the program's configuration wants one.
        const ModelLocations models(m_program.dataDirectory());
        ASSERT_TRUE(TinyWhisperModel::install(models.whisperCppFile()));
        m_program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_MODEL_SERVER"),
                                      m_models.baseUrl().toString());
    }

    ~WaylandEndToEndTest() override
    {
        m_portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("wayland-portal"));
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
        m_portalBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("wayland-portal"));
        m_portal = std::make_unique<FakeDesktopPortal>(m_portalBus, setup);
        ASSERT_EQ(m_portal->failure(), QString());
        QObject::connect(m_portal.get(), &FakeDesktopPortal::keycodeNotified, &m_keyboard,
                         [this](int keycode, bool pressed) { m_keyboard.key(quint32(keycode), pressed); });
    }

    enum class PasteConsent { asked, notNeeded };

    // A new account, then the first-run flow to its end. On the permissions step the user lets
    // the desktop ask, in the portal's dialogs, for its consent to send keys (where the paste needs
    // it) and for the shortcuts; a desktop without the shortcuts portal is found out then, the
    // command-line actions standing in.
    void onboard(const QString& shotPrefix, PasteConsent consent = PasteConsent::asked)
    {
        const QString email = QStringLiteral("%1@murlowe.test").arg(shotPrefix);
        ASSERT_TRUE(m_user.start({QStringLiteral("--api-base"), m_service.baseUrl().toString()}))
            << m_user.log();
        ASSERT_NO_FATAL_FAILURE(m_user.signUpByEmail(email, kPassword, shotPrefix));
        AccessibleProgram& ui = m_user.ui();
        ASSERT_TRUE(ui.waitForName(m_text("perm.title"), kStepMs)) << m_user.log();
        if (consent == PasteConsent::asked) {
            ASSERT_TRUE(ui.press(m_text("perm.action.request"), kStepMs)) << ui.describe().toStdString();
        }
        ASSERT_TRUE(ui.press(m_text("perm.action.bind"), kStepMs)) << ui.describe().toStdString();
        const bool allGranted = ui.waitForName(m_text("common.continue"), kStepMs).has_value();
        shot(shotPrefix + QStringLiteral("-permissions"));
        ASSERT_TRUE(allGranted && ui.press(m_text("common.continue"), kStepMs))
            << "a permission is missing\n"
            << ui.describe().toStdString() << m_user.log();
        ASSERT_TRUE(ui.waitForName(m_text("onboarding.hotkey.title"), kStepMs));
        shot(shotPrefix + QStringLiteral("-hotkey"));
        ASSERT_TRUE(ui.press(m_text("common.continue"), kStepMs));
        ASSERT_TRUE(m_program.waitForLine(
            QStringLiteral("configureGlobalHotkey onboarded=true enabled=true signedIn=true"), kStepMs))
            << m_user.log();
    }

    // With the Wayland window in front: `begin`, speech once the indicator shows the recording,
    // `end`; returns what arrived in the window.
    QString dictate(const std::function<void()>& begin, const std::function<void()>& end,
                    const QString& shotPrefix)
    {
        WaylandTextClient front;
        if (!front.startFocused(kStepMs)) {
            ADD_FAILURE() << front.why().toStdString();
            return {};
        }
        VirtualMicrophone microphone;
        const qsizetype shownBefore = m_program.overlayLog().count(QStringLiteral("show recording"));
        begin();
        const bool recording = QTest::qWaitFor(
            [&] { return m_program.overlayLog().count(QStringLiteral("show recording")) > shownBefore; },
            kStepMs);
        if (recording) {
            shot(shotPrefix + QStringLiteral("-recording"));
            microphone.speak(TestSpeech::pcm16(QStringLiteral("hello world")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, kDictationMs));
        }
        end();
        EXPECT_TRUE(recording) << m_program.overlayLog().toStdString() << m_user.log();
        // Where nothing arrives, the X clipboard's text and the paste keys sent to a played portal
        // tell a clipboard the native window cannot read apart from keys that never came.
        EXPECT_TRUE(recording && front.waitForAnyText(kDictationMs))
            << "nothing arrived in the Wayland window; the X clipboard holds \""
            << QGuiApplication::clipboard()->text().toStdString() << "\", the paste keys sent to the portal: "
            << (m_portal ? m_portal->calls(QStringLiteral("NotifyKeyboardKeycode")).size() : 0) << "\n"
            << front.why().toStdString() << m_user.log();
        EXPECT_TRUE(front.isFocused()) << "the Wayland window lost the keyboard";
        shot(shotPrefix + QStringLiteral("-dictated"));
        return front.text();
    }

    // `murlowe --dictation=ACTION`, as the desktop's key binding runs it; the event loop keeps
    // running meanwhile, since the portal the program talks to lives in this process.
    bool runAction(const QString& action)
    {
        QProcess command;
        command.setProcessEnvironment(m_program.environment());
        command.start(QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models"),
                      {QStringLiteral("--dictation=") + action});
        const bool finished =
            QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, kStepMs);
        if (!finished)
            command.kill();
        EXPECT_TRUE(finished && command.exitCode() == 0)
            << "--dictation=" << action.toStdString() << ": " << command.readAllStandardError().toStdString();
        return finished && command.exitCode() == 0;
    }

    RunningProgram m_program{QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models")};
    const ProgramTexts m_text{LocalizationCenter::systemPreferredLanguages()};
    ProgramUser m_user{m_program, m_text};
    FakeService m_service;
    LoopbackFileServer m_models;
    WaylandVirtualKeyboard m_keyboard;
    QDBusConnection m_portalBus{QString()};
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
                                    QStringLiteral("wayland-portal"));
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
        dictate([&] { runAction(QStringLiteral("press")); }, [&] { runAction(QStringLiteral("release")); },
                QStringLiteral("wayland-command-line"));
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
    ASSERT_NO_FATAL_FAILURE(onboard(QStringLiteral("wayland-virtual-keyboard"), PasteConsent::notNeeded));
    EXPECT_TRUE(
        m_program.waitForLine(QStringLiteral("paste through the compositor's virtual keyboard"), kStepMs))
        << m_user.log();

    const QString arrived =
        dictate([&] { runAction(QStringLiteral("press")); }, [&] { runAction(QStringLiteral("release")); },
                QStringLiteral("wayland-virtual-keyboard"));
    EXPECT_EQ(arrived, scriptedText());
    EXPECT_TRUE(m_portal->calls(QStringLiteral("CreateSession")).isEmpty());
}

} // namespace
