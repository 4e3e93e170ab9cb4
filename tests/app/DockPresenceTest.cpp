/*
 * Applies each dock policy to real windows and checks whether the X server then marks them to be
 * left out of the taskbar. Every case sets the tray state first, then applies two policies in turn
 * to one visible and one unshown window. The result is read back through xprop by window id, so
 * the test needs an X11 session and asks for one before it makes a widget.
 */
#include "Murlowe/app/DockPresence.h"

#include "tests/support/TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// What the X server holds, read by the desktop's own tool rather than by the code under test.
QString netWmState(const QWidget& window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished();
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

bool skipsTaskbar(const QWidget& window)
{
    // A window without the state gives text that lacks this atom, and so does empty output from
    // xprop; both read as false.
    return netWmState(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
}

// Returns the reason the test cannot run, or an empty string when nothing is missing.
QString missingX11()
{
    if (const QString why = TestEnvironment::missingDisplay(); !why.isEmpty())
        return why;
    // Only under xcb is winId() an X window id that xprop can look up.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return QStringLiteral("the taskbar state is an X11 window state; this runs on ") +
               QGuiApplication::platformName();
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        return QStringLiteral("xprop (x11-utils) is not installed");
    return {};
}

struct PresenceCase {
    const char* name;
    bool trayShown;
    DockPolicy::Policy policy;
    // Expected result: true only for accessory with the tray shown.
    bool skipped;
};

class DockPresenceTest : public testing::TestWithParam<PresenceCase> {};

TEST_P(DockPresenceTest, WindowsOnTheXServerTakeTheState)
{
    MURLOWE_REQUIRE(missingX11());
    const PresenceCase& given = GetParam();
    DockPresence presence;
    presence.setTrayShown(given.trayShown);

    QWidget shown;
    shown.setWindowTitle(QStringLiteral("Murlowe"));
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    QWidget hidden;
    hidden.setWindowTitle(QStringLiteral("Menu Bar Preview"));
    // Asking for the id creates the native window without showing it, so xprop has something to
    // query.
    hidden.winId();

    // From the opposite state, so a state left from before cannot pass for the new one.
    presence.apply(given.policy == DockPolicy::Policy::regular ? DockPolicy::Policy::accessory
                                                               : DockPolicy::Policy::regular,
                   {&shown, &hidden});
    // In the RegularWithTray case the call before used accessory, so this one has to clear the
    // state.
    presence.apply(given.policy, {&shown, &hidden});
    EXPECT_EQ(skipsTaskbar(shown), given.skipped) << netWmState(shown).toStdString();
    EXPECT_EQ(skipsTaskbar(hidden), given.skipped) << netWmState(hidden).toStdString();

    // A window shown later keeps what it was given while hidden.
    hidden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    EXPECT_EQ(skipsTaskbar(hidden), given.skipped) << netWmState(hidden).toStdString();
}

// The names become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Policies, DockPresenceTest,
    testing::Values(
        PresenceCase{"AccessoryWithTrayLeavesTheTaskbar", true, DockPolicy::Policy::accessory, true},
        PresenceCase{"RegularWithTrayIsInTheTaskbar", true, DockPolicy::Policy::regular, false},
        PresenceCase{"AccessoryWithoutTrayStaysInTheTaskbar", false, DockPolicy::Policy::accessory, false}),
    [](const testing::TestParamInfo<PresenceCase>& item) { return std::string(item.param.name); });

} // namespace
