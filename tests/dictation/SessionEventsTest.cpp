/*
 * Rewrites root window properties over its own X connection and counts the signals that
 * SessionEvents emits in answer. An unrelated property goes first, then desktop 1, then desktop 0,
 * and none of them may be told as a wake.
 */
#include "Murlowe/platform/SessionEvents.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// What a window manager does when the user switches desktop: it rewrites _NET_CURRENT_DESKTOP on
// the root window.
void setCurrentDesktop(Display* display, long desktop)
{
    const Atom property = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    // Format 32 makes Xlib read the data as an array of long, even where long has 64 bits, so the
    // value must not become an int.
    XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    // Nothing is read from this connection afterwards, so without the flush the request could stay
    // in Xlib's buffer.
    XFlush(display);
}

TEST(SessionEventsTest, DesktopSwitchOfTheWindowManagerIsReported)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto events = SessionEvents::createSystem();
    QSignalSpy switched(events.get(), &SessionEvents::desktopSwitched);
    QSignalSpy woke(events.get(), &SessionEvents::woke);

    const Atom other = XInternAtom(display, "MURLOWE_TEST_PROPERTY", False);
    const long value = 1;
    XChangeProperty(display, DefaultRootWindow(display), other, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    setCurrentDesktop(display, 1);
    EXPECT_TRUE(switched.wait(3000));
    EXPECT_EQ(switched.count(), 1) << "another root property is no desktop switch";
    setCurrentDesktop(display, 0);
    EXPECT_TRUE(switched.wait(3000));
    EXPECT_EQ(woke.count(), 0);
    XCloseDisplay(display);
}

} // namespace
