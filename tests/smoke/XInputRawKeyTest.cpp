/*
 * Checks that a key faked through XTest on one X connection arrives as raw XInput2 events on
 * another. The listener selects raw key events on the root window, the injector then sends a press
 * and a release, and a polling helper collects what arrived for that keycode. The order matters:
 * the selection must have reached the server before the key is sent.
 */
#include "tests/support/TestEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Raw key events for `keycode` seen on `listener` within a bounded wait, as (press?) flags.
std::vector<bool> rawKeyEvents(Display* listener, int opcode, unsigned keycode, std::size_t wanted)
{
    std::vector<bool> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        // Empties the whole queue before looking at the count again, so a batch may return more
        // than `wanted` events, and a surplus one makes the comparison in the test fail.
        while (XPending(listener) > 0) {
            XEvent event;
            XNextEvent(listener, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            // XGetEventData is tried last, only for events of this extension. Where it fails there
            // is no data to free, so skipping the XFreeEventData below is right.
            if (cookie->type != GenericEvent || cookie->extension != opcode ||
                !XGetEventData(listener, cookie))
                continue;
            const auto* raw = static_cast<XIRawEvent*>(cookie->data);
            if (static_cast<unsigned>(raw->detail) == keycode)
                seen.push_back(cookie->evtype == XI_RawKeyPress);
            XFreeEventData(listener, cookie);
        }
        // The round trip brings in events the server has sent meanwhile.
        XSync(listener, False);
    }
    return seen;
}

} // namespace

TEST(SmokeXInput, XTestKeyPressReachesRawListener)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    const char* name = std::getenv("DISPLAY");
    DisplayHandle listener(XOpenDisplay(name));
    DisplayHandle injector(XOpenDisplay(name));
    ASSERT_TRUE(listener && injector);

    int opcode = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(listener.get(), "XInputExtension", &opcode, &event, &error));
    int major = 2, minor = 0;
    ASSERT_EQ(XIQueryVersion(listener.get(), &major, &minor), Success);
    ASSERT_TRUE(XTestQueryExtension(injector.get(), &event, &error, &major, &minor));

    unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maskBits, XI_RawKeyPress);
    XISetMask(maskBits, XI_RawKeyRelease);
    // Master devices only: with all devices selected, one key could be reported for the physical
    // device and again for its master.
    XIEventMask mask{XIAllMasterDevices, sizeof(maskBits), maskBits};
    XISelectEvents(listener.get(), DefaultRootWindow(listener.get()), &mask, 1);
    // The two connections have no common order. This waits until the server has handled the
    // selection, or the key could come too early.
    XSync(listener.get(), False);

    // The keycode depends on the keyboard map, and 0 means that no key yields this symbol.
    const unsigned keycode = XKeysymToKeycode(injector.get(), XK_Alt_L);
    ASSERT_NE(keycode, 0u);
    XTestFakeKeyEvent(injector.get(), keycode, True, CurrentTime);
    XTestFakeKeyEvent(injector.get(), keycode, False, CurrentTime);
    XSync(injector.get(), False);

    EXPECT_EQ(rawKeyEvents(listener.get(), opcode, keycode, 2), (std::vector<bool>{true, false}));
}
