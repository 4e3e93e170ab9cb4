#include "tests/support/ClipboardKeeper.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/wayland/PlasmaShortcutSettings.h"
#include "tests/support/wayland/PortalBackendHold.h"
#include "tests/support/wayland/PortalKeyboard.h"
#include "tests/support/wayland/TerminalFront.h"
#include "tests/support/wayland/TestSession.h"
#include "tests/support/wayland/WaylandTextClient.h"
#include "tests/wayland/WaylandProgramTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

// The built program on KDE Plasma's own stack (tools/test-env --plasma: KWin headless with its XWayland
// and the shortcut daemon it carries, xdg-desktop-portal with its KDE backend): the shortcuts portal binds
// the hotkeys, the desktop's keys set them off, and the paste goes through the RemoteDesktop portal.
namespace {

// The key the user binds push-to-talk to in Plasma's settings: Ctrl+Alt+D.
constexpr int kPushToTalkQtKeys = 0x04000000 | 0x08000000 | 0x44;
constexpr std::initializer_list<int> kPushToTalkKeys{KEY_LEFTCTRL, KEY_LEFTALT, KEY_D};
constexpr int kDictationsInARow = 3;
// The press held back after the portal has answered it, and the release after the press, longer than
// KWin's key-repeat delay (600 ms).
constexpr int kBackendPressHoldMs = 300;
constexpr int kBackendReleaseHoldMs = 800;
constexpr int kStalledDictations = 10;

const TestSession kPlasma{"plasma", "Plasma", "KDE"};

class PlasmaEndToEndTest : public WaylandProgramTest {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(kPlasma.missing());
        WaylandProgramTest::SetUp();
        // The program's home is its own, but the input settings KWin reads are the desktop's.
        QFile desktopSettings(inputSettingsPath());
        ASSERT_TRUE(desktopSettings.open(QIODevice::Append));
        const QString programConfig = QFileInfo(m_program.configDirectory()).path();
        ASSERT_TRUE(QDir().mkpath(programConfig));
        ASSERT_TRUE(
            QFile::link(inputSettingsPath(), QDir(programConfig).filePath(QStringLiteral("kcminputrc"))));
    }

    static QString inputSettingsPath()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("kcminputrc"));
    }

    // KWin's key repeat as the user's settings have it now.
    static bool keyRepeatOn()
    {
        QFile settings(inputSettingsPath());
        return settings.open(QIODevice::ReadOnly) && !settings.readAll().contains("KeyRepeat=nothing");
    }

    // Plasma 5.27 binds no key for a trigger of modifiers alone, as the program's are at first: the user
    // binds one in Plasma's settings.
    void bindPushToTalk()
    {
        QString why;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return PlasmaShortcutSettings::bind(QStringLiteral("push-to-talk"), kPushToTalkQtKeys, why);
            },
            kStepMs))
            << why.toStdString() << m_user.log();
    }

    QString dictateByPushToTalk(const QString& shotPrefix)
    {
        return dictate(
            [this] {
                EXPECT_TRUE(m_keyboard.press(kPushToTalkKeys, kStepMs)) << m_keyboard.why().toStdString();
            },
            [this] {
                EXPECT_TRUE(m_keyboard.release(kPushToTalkKeys, kStepMs)) << m_keyboard.why().toStdString();
            },
            shotPrefix);
    }

    PortalKeyboard m_keyboard;
};

// The desktop's shortcut goes down and up with the keys KWin takes (Activated, Deactivated): each hold
// dictates, and the key the user chose in Plasma's settings still does after a restart. Plasma asks no
// consent for the paste of a program it knows by no application id: it only tells the user.
TEST_F(PlasmaEndToEndTest, PushToTalkBoundInPlasmasSettingsDictatesAlsoAfterARestart)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(m_keyboard.start(kStepMs)) << m_keyboard.why().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        onboard(QStringLiteral("plasma"), {}, PasteConsent::asked, [this] { bindPushToTalk(); }));
    EXPECT_TRUE(m_program.waitForLine(QStringLiteral("GlobalShortcuts portal: version 1"), kStepMs))
        << m_user.log();

    for (int round = 1; round <= kDictationsInARow; ++round)
        EXPECT_EQ(dictateByPushToTalk(QStringLiteral("plasma-%1").arg(round)), scriptedText())
            << "dictation " << round;
    EXPECT_EQ(m_program.historyTexts().size(), kDictationsInARow);

    ASSERT_TRUE(m_user.restart({QStringLiteral("--api-base"), m_service.baseUrl().toString()}))
        << m_user.log();
    EXPECT_EQ(dictateByPushToTalk(QStringLiteral("plasma-restarted")), scriptedText());
    std::cout << "Plasma end to end: " << clock.elapsed() / 1000.0 << " s\n";
}

// Plasma names no native window to the program: whatever is in front, native or X, a text field or a
// terminal, gets the dictation exactly, as typed text (a terminal that took the paste keys for its own
// would show the shell ^V). The last one stays on the clipboard, for native and X windows alike.
TEST_F(PlasmaEndToEndTest, EveryWindowAndTerminalGetsTheDictationExactly)
{
    ASSERT_TRUE(m_keyboard.start(kStepMs)) << m_keyboard.why().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        onboard(QStringLiteral("plasma-windows"), {}, PasteConsent::asked, [this] { bindPushToTalk(); }));

    const QStringList missing = dictateIntoEach(
        {
            textField("native Qt", WaylandTextClient::Toolkit::qt),
            textField("native GTK 3", WaylandTextClient::Toolkit::gtk3),
            textField("X11 Qt", QStringLiteral("murlowe-x-window")),
            terminal({"xterm", "xterm", {QStringLiteral("-e")}}),
            terminal({"Konsole", "konsole", {QStringLiteral("--separate"), QStringLiteral("-e")}}),
        },
        QStringLiteral("plasma"));

    WaylandTextClient native;
    ASSERT_TRUE(native.startFocused(kStepMs)) << native.why().toStdString();
    ASSERT_TRUE(m_keyboard.press({KEY_LEFTCTRL, KEY_V}, kStepMs) &&
                m_keyboard.release({KEY_LEFTCTRL, KEY_V}, kStepMs))
        << m_keyboard.why().toStdString();
    EXPECT_TRUE(native.waitForText(scriptedText(), kStepMs)) << native.why().toStdString();
    // KWin lets X clients read the clipboard while an X window has the focus.
    WaylandTextClient x(QStringLiteral("murlowe-x-window"));
    ASSERT_TRUE(x.startFocused(kStepMs)) << x.why().toStdString();
    EXPECT_EQ(ClipboardKeeper::readClipboard(kStepMs), scriptedText());
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.join(QLatin1String("; ")).toStdString();
}

// The portal's KDE backend stalls before it passes V's press on to KWin and between the press and the
// release, after the portal has answered both: the window gets each dictation once all the same, and the
// user's key repeat is on again after each.
TEST_F(PlasmaEndToEndTest, AStalledPortalBackendPastesEachDictationOnce)
{
    PortalBackendHold hold(QStringLiteral("org.freedesktop.impl.portal.desktop.kde"),
                           QStringLiteral(MURLOWE_KDE_BACKEND_HOLD_PRELOAD), kBackendPressHoldMs,
                           kBackendReleaseHoldMs);
    ASSERT_TRUE(hold.start(kStepMs)) << hold.why().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        onboard(QStringLiteral("plasma-stall"), {}, PasteConsent::asked, [this] { bindPushToTalk(); }));
    ASSERT_TRUE(keyRepeatOn());

    for (int round = 1; round <= kStalledDictations; ++round) {
        EXPECT_EQ(dictateByCommandLine(QStringLiteral("plasma-stall-%1").arg(round)), scriptedText())
            << "dictation " << round;
        EXPECT_EQ(hold.holds(), round);
        EXPECT_TRUE(QTest::qWaitFor([] { return keyRepeatOn(); }, kStepMs)) << "dictation " << round;
    }
}

} // namespace
