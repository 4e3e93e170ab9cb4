/*
 * Checks two separate steps of the display platform choice against one table: which platform list
 * the program asks for in a given session, and how the log explains the platform that then runs.
 * The table passes sessions in directly, so it does not depend on the machine's environment. A
 * separate test sets environment variables and arguments and checks the session that is read from
 * them.
 */
#include "Murlowe/shell/DisplayPlatform.h"

#include "tests/support/ScopedVariable.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    // Members a row does not name keep their defaults, so each row spells out only what sets its
    // session apart.
    DisplayPlatform::Session session;
    const char* preferred; // what the program asks Qt for; "" for Qt's own choice
    const char* platform;  // what then runs
    const char* why;       // the log line's reason
};

class DisplayPlatformTest : public testing::TestWithParam<Case> {};

TEST_P(DisplayPlatformTest, StaysOnXWaylandUnlessTheUserChose)
{
    const Case& c = GetParam();
    EXPECT_EQ(DisplayPlatform::preferred(c.session), QString::fromUtf8(c.preferred)) << c.name;
    // The reason depends on the running platform as well as the session: with both servers
    // present, "xcb" is logged as running through XWayland, while "wayland" in the same session is
    // logged as a plain Wayland session.
    EXPECT_EQ(DisplayPlatform::logLine(QString::fromUtf8(c.platform), c.session),
              QStringLiteral("Murlowe: display platform %1 (%2)")
                  .arg(QString::fromUtf8(c.platform), QString::fromUtf8(c.why)))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplayPlatformTest,
    testing::Values(Case{"Wayland with XWayland",
                         {.wayland = true, .xDisplay = true},
                         "xcb;wayland",
                         "xcb",
                         "Wayland session, through XWayland"},
                    Case{"Wayland without an X server", {.wayland = true}, "", "wayland", "Wayland session"},
                    Case{"Wayland, the X server turned the program away",
                         {.wayland = true, .xDisplay = true},
                         "xcb;wayland",
                         "wayland",
                         "Wayland session"},
                    Case{"Wayland, the user chose",
                         {.wayland = true, .xDisplay = true, .chosenByUser = true},
                         "",
                         "wayland",
                         "as the user chose"},
                    Case{"X11", {.xDisplay = true}, "", "xcb", "X11 session"},
                    Case{"X11, the user chose offscreen",
                         {.xDisplay = true, .chosenByUser = true},
                         "",
                         "offscreen",
                         "as the user chose"}));

TEST(DisplayPlatform, ReadsTheSessionFromTheEnvironmentAndTheCommandLine)
{
    // The variable has to be absent for the first checks, since a value inherited from the shell
    // would already count as the user's choice.
    const ScopedVariable platform("QT_QPA_PLATFORM", std::nullopt);
    const ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-1");
    EXPECT_TRUE(DisplayPlatform::current({}).wayland);
    EXPECT_FALSE(DisplayPlatform::current({}).chosenByUser);
    EXPECT_TRUE(
        DisplayPlatform::current({QStringLiteral("-platform"), QStringLiteral("wayland")}).chosenByUser);
    // The arguments stay empty here, so only the variable can turn the answer to true. The session
    // is read afresh at each call.
    qputenv("QT_QPA_PLATFORM", "wayland");
    EXPECT_TRUE(DisplayPlatform::current({}).chosenByUser);
}

} // namespace
