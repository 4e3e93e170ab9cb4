#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/wayland/ActivationEnvironment.h"
#include "tests/support/wayland/GnomeConsentDialog.h"
#include "tests/support/wayland/PortalBackendHold.h"
#include "tests/support/wayland/TerminalFront.h"
#include "tests/support/wayland/TestSession.h"
#include "tests/support/wayland/WaylandTextClient.h"
#include "tests/wayland/WaylandProgramTest.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// The built program on GNOME's own stack (tools/test-env --gnome: mutter headless with its XWayland,
// xdg-desktop-portal with the GNOME backend): no shortcuts portal, so the command-line actions
// dictate; the paste goes through the real RemoteDesktop portal, whose consent dialog is answered over
// the accessibility bus, into native Wayland windows, X windows and terminals of both.
namespace {

constexpr int kDictationsInARow = 10;
// The portal's backend stalls before the paste key's press long enough for the portal's answers to be in,
// and between its press and its release longer than GNOME's key-repeat delay (500 ms).
constexpr int kBackendPressHoldMs = 300;
constexpr int kBackendReleaseHoldMs = 800;
constexpr int kHeldDictations = 10;

const TestSession kGnome{"gnome", "GNOME", "GNOME"};

class GnomeEndToEndTest : public WaylandProgramTest {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(kGnome.missing());
        WaylandProgramTest::SetUp();
    }

    void answerConsent()
    {
        ASSERT_TRUE(m_consent.share(kStepMs)) << m_consent.why().toStdString() << m_user.log();
    }

    void onboardOnGnome(const QString& shotPrefix)
    {
        ASSERT_NO_FATAL_FAILURE(onboard(shotPrefix, [this] { answerConsent(); }));
        ASSERT_TRUE(m_program.waitForLine(QStringLiteral("the command-line actions stand in"), kStepMs))
            << m_user.log();
    }

    // GNOME's key repeat as the desktop has it now.
    static QString keyRepeat()
    {
        QProcess gsettings;
        gsettings.start(QStringLiteral("gsettings"),
                        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.peripherals.keyboard"),
                         QStringLiteral("repeat")});
        gsettings.waitForFinished(kStepMs);
        return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    }

    GnomeConsentDialog m_consent;
};

// GNOME 43's RemoteDesktop portal (version 1) keeps no restore token: the desktop asks at the first
// run, and again at the next start of the program, which asks at once rather than at its next paste.
TEST_F(GnomeEndToEndTest, DictationsInARowLandExactlyAndARestartAsksAgain)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(onboardOnGnome(QStringLiteral("gnome")));

    for (int round = 1; round <= kDictationsInARow; ++round) {
        const QString arrived = dictateByCommandLine(QStringLiteral("gnome-%1").arg(round));
        EXPECT_EQ(arrived, scriptedText()) << "dictation " << round;
    }
    EXPECT_EQ(m_program.historyTexts().size(), kDictationsInARow);

    ASSERT_TRUE(m_user.restart({QStringLiteral("--api-base"), m_service.baseUrl().toString()}))
        << m_user.log();
    ASSERT_NO_FATAL_FAILURE(answerConsent());
    EXPECT_EQ(m_consent.answered(), 2);
    EXPECT_EQ(dictateByCommandLine(QStringLiteral("gnome-restarted")), scriptedText());
    std::cout << "GNOME end to end: " << clock.elapsed() / 1000.0 << " s\n";
}

// The desktop names no native window to the program: whatever is in front, native or X, a text field
// or a terminal, gets the dictation exactly, as typed text (a terminal that took the paste keys for
// its own would show the shell ^V, or nothing).
TEST_F(GnomeEndToEndTest, EveryWindowAndTerminalGetsTheDictationExactly)
{
    QString why;
    // GNOME Terminal's server is started by the bus, and refuses a locale other than UTF-8.
    ASSERT_TRUE(ActivationEnvironment::set({{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}}, why))
        << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(onboardOnGnome(QStringLiteral("gnome-windows")));

    const QStringList missing = dictateIntoEach(
        {
            textField("native Qt", WaylandTextClient::Toolkit::qt),
            textField("native GTK 3", WaylandTextClient::Toolkit::gtk3),
            textField("native GTK 4", WaylandTextClient::Toolkit::gtk4),
            textField("X11 Qt", QStringLiteral("murlowe-x-window")),
            terminal({"xterm", "xterm", {QStringLiteral("-e")}}),
            terminal({"GNOME Terminal", "gnome-terminal", {QStringLiteral("--wait"), QStringLiteral("--")}}),
            terminal({"GNOME Console", "kgx", {QStringLiteral("--")}}),
            terminal({"native lxterminal",
                      "lxterminal",
                      {QStringLiteral("--no-remote"), QStringLiteral("-e")},
                      true}),
            terminal({"foot", "foot", {}}),
        },
        QStringLiteral("gnome"));
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.join(QLatin1String("; ")).toStdString();
}

// The portal's GNOME backend stalls before it passes the paste key's press on and between the press and
// the release, after the portal has answered both: each dictation lands once all the same, and the
// user's key repeat is on again after.
TEST_F(GnomeEndToEndTest, AStalledPortalBackendPastesEachDictationOnce)
{
    PortalBackendHold hold(QStringLiteral("org.freedesktop.impl.portal.desktop.gnome"),
                           QStringLiteral(MURLOWE_GNOME_BACKEND_HOLD_PRELOAD), kBackendPressHoldMs,
                           kBackendReleaseHoldMs);
    ASSERT_TRUE(hold.start(kStepMs)) << hold.why().toStdString();
    ASSERT_NO_FATAL_FAILURE(onboardOnGnome(QStringLiteral("gnome-stall")));
    ASSERT_EQ(keyRepeat(), QStringLiteral("true"));

    for (int round = 1; round <= kHeldDictations; ++round) {
        EXPECT_EQ(dictateByCommandLine(QStringLiteral("gnome-stall-%1").arg(round)), scriptedText())
            << "dictation " << round;
        EXPECT_EQ(hold.holds(), round);
        EXPECT_TRUE(QTest::qWaitFor([] { return keyRepeat() == QLatin1String("true"); }, kStepMs))
            << "dictation " << round;
    }
    // The keys waited for mutter to tell the windows, not for a timeout.
    EXPECT_FALSE(
        m_program.lines().join('\n').contains(QStringLiteral("did not show the desktop's repeat off")))
        << m_user.log();
}

} // namespace
