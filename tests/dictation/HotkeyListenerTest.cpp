#include "Murlowe/dictation/HotkeyManager.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XTestKeyboard.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Real modifier keys pressed on the X server reach the listener through XInput2.
TEST(HotkeyListener, XTestPressesOfModifierKeysDrivePressReleaseAndToggle)
{
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    ManualScheduler scheduler;
    HotkeyManager manager(HotkeySource::createX11(), scheduler);
    QString calls;
    manager.configure(
        Hotkey::defaultPTT(), Hotkey::defaultToggle(), [&] { calls += 'P'; }, [&] { calls += 'R'; },
        [&] { calls += 'T'; });
    ASSERT_TRUE(manager.isActive());
    const auto waitFor = [&](const char* wanted) {
        return QTest::qWaitFor([&] { return calls == QLatin1String(wanted); }, 5000);
    };

    keyboard.press("Alt_L");
    keyboard.press("Super_L");
    EXPECT_TRUE(waitFor("P")) << calls.toStdString();
    keyboard.press("a"); // another key ends the hold
    keyboard.release("a");
    EXPECT_TRUE(waitFor("PR")) << calls.toStdString();
    keyboard.release("Super_L");
    keyboard.release("Alt_L");

    keyboard.press("Alt_R"); // right-hand keys match too
    keyboard.press("Super_R");
    keyboard.release("Alt_R");
    EXPECT_TRUE(waitFor("PRPR")) << calls.toStdString();
    keyboard.release("Super_R");

    keyboard.press("Control_L");
    keyboard.press("Shift_L");
    keyboard.release("Shift_L");
    keyboard.release("Control_L");
    EXPECT_TRUE(waitFor("PRPRT")) << calls.toStdString();

    manager.stop();
    EXPECT_FALSE(manager.isActive());
    keyboard.press("Alt_L");
    keyboard.press("Super_L");
    keyboard.release("Super_L");
    keyboard.release("Alt_L");
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringLiteral("PRPRT"));
}

} // namespace
