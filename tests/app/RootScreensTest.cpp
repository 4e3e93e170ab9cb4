#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/screens/HomeView.h"
#include "tests/app/InProcessProgram.h"

#include <QTest>
#include <gtest/gtest.h>

// The root putting one screen in another's place, as the program does it.
namespace {

using namespace InProcessProgram;

// A sign-out forced while the home screen is shown (the session ends): the sign-in screen takes
// its place, and a microphone let through afterwards must not restart the program under it,
// losing what the user is typing there.
TEST(RootScreens, HomeReplacedAtASignOutLeavesNoRestartArmed)
{
    ASSERT_NO_FATAL_FAILURE(section("home"));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const HomeView* home = shownChild<HomeView>();
            return home && home->isVisible();
        },
        kWaitMs));
    PermissionsMonitor& permissions = app().permissions();
    ASSERT_TRUE(permissions.autoRelaunchOnMicUnblock());
    ASSERT_TRUE(permissions.isPolling());

    signOut();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownChild<HomeView>(), nullptr);
    EXPECT_FALSE(permissions.autoRelaunchOnMicUnblock());
    EXPECT_FALSE(permissions.isPolling());
    closeWindow(kMainWindow);
}

} // namespace
