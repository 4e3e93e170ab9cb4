/*
 * Checks which outside events SessionEvents turns into its signals, by causing those events for
 * real. One test writes properties on the X root window over its own display connection, the other
 * sends sleep announcements from two connections on a system bus. In both, the object and its
 * spies exist before the event is sent, and the spies' waits run the event loop that delivers it.
 */
#include "Murlowe/platform/SessionEvents.h"

#include "tests/support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// What a window manager does when the user switches desktop: it rewrites _NET_CURRENT_DESKTOP on
// the root window.
void setCurrentDesktop(Display* display, long desktop)
{
    const Atom property = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    // Format 32 makes Xlib read an array of long, whatever the size of long is, which is why the
    // desktop is passed as one.
    XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    // Xlib buffers requests, so without the flush the change could sit in this process while the
    // test waits for it.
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

    // This change goes out first on the same connection, so the server applies it before the
    // desktop's change.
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

// logind's announcement around a suspend, as sent on the system bus.
void announceSleep(QDBusConnection& bus, bool goingToSleep)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // The argument is true before the machine suspends and false once it has resumed.
    signal << goingToSleep;
    ASSERT_TRUE(bus.send(signal));
}

TEST(SessionEventsTest, OnlyLogindsResumeIsAWake)
{
    // The test has to own logind's name on the bus, so it runs only where the environment variable
    // announces a bus made for that.
    if (!qEnvironmentVariableIsSet("MURLOWE_TEST_SYSTEM_BUS"))
        GTEST_SKIP() << "needs the stand-in system bus of tools/test-env";
    // Two named connections are two separate senders to the bus, though both live in this process.
    QDBusConnection logind =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("logind"));
    QDBusConnection impostor =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("impostor"));
    ASSERT_TRUE(logind.isConnected() && impostor.isConnected());
    // Owning this name is what sets the first connection apart from the second; the messages they
    // send have the same path, interface and member.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    const auto events = SessionEvents::createSystem();
    QSignalSpy woke(events.get(), &SessionEvents::woke);
    // A sender that is not logind cannot fake a wake.
    announceSleep(impostor, false);
    announceSleep(logind, true);
    // Neither the resume from the wrong sender nor logind's going to sleep may count, so a passing
    // run waits the full 500 ms here.
    EXPECT_FALSE(woke.wait(500));
    announceSleep(logind, false);
    EXPECT_TRUE(woke.wait(3000));
    EXPECT_EQ(woke.count(), 1);

    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    // Qt keeps named connections until they are disconnected by name, so they would otherwise
    // outlast the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

} // namespace
