/*
 * Checks opening a settings pane and restarting the program without starting a real process. Both
 * classes take their effects as callbacks, so the tests record what is called and compare it with
 * the expected outcome. The opener ends in one tool's command line or in the help section. The
 * relauncher starts the new process before it quits the old one, and holds both back while its
 * busy callback returns true.
 */
#include "Murlowe/platform/Relauncher.h"
#include "Murlowe/platform/SystemSettingsOpener.h"
#include "OnboardingTestParts.h"

#include <gtest/gtest.h>

namespace {

// One case: the tools on the desktop as bare names, and the full record that opening the pane must
// leave.
struct Opening {
    const char* name;
    SystemSettingsOpener::Pane pane;
    QStringList installed;
    QStringList refusing; // installed, but their start fails
    QStringList opened;
};

class Openings : public testing::TestWithParam<Opening> {};

TEST_P(Openings, StartTheDesktopsOwnToolWithFixedArgumentsElseShowHelp)
{
    const Opening& opening = GetParam();
    ScriptedDesktop desktop;
    desktop.installedTools = opening.installed;
    SystemSettingsOpener::Services services = desktop.openerServices();
    // A copy of the recording callback, taken before the field is replaced; the wrapper below
    // passes accepted starts on to it.
    const auto record = services.startDetached;
    services.startDetached = [&](const QString& program, const QStringList& arguments) {
        // The program arrives as a path, so its last part is compared:
        // "/usr/bin/gnome-control-center" gives "gnome-control-center". A refused start is not
        // recorded, so the list holds only starts that succeeded.
        if (opening.refusing.contains(program.section(u'/', -1)))
            return false;
        return record(program, arguments);
    };
    SystemSettingsOpener(services).open(opening.pane);
    EXPECT_EQ(desktop.opened, opening.opened);
}

using Pane = SystemSettingsOpener::Pane;
// A false from startDetached moves the opener on to the next tool, as when the first of two sound
// tools refuses. pavucontrol serves sound only, so with the keyboard pane it counts as nothing
// installed and help opens.
INSTANTIATE_TEST_SUITE_P(
    Opener, Openings,
    testing::Values(
        Opening{"GnomeSound",
                Pane::sound,
                {u"gnome-control-center"_qs},
                {},
                {u"/usr/bin/gnome-control-center sound"_qs}},
        Opening{"KdeKeyboard",
                Pane::keyboard,
                {u"systemsettings"_qs},
                {},
                {u"/usr/bin/systemsettings kcm_keyboard"_qs}},
        Opening{"MixerAlone", Pane::sound, {u"pavucontrol"_qs}, {}, {u"/usr/bin/pavucontrol"_qs}},
        Opening{"FirstToolRefusesSecondStarts",
                Pane::sound,
                {u"gnome-control-center"_qs, u"pavucontrol"_qs},
                {u"gnome-control-center"_qs},
                {u"/usr/bin/pavucontrol"_qs}},
        Opening{"NothingInstalledShowsHelp", Pane::keyboard, {}, {}, {u"help"_qs}},
        Opening{"SoundToolDoesNotOpenKeyboard", Pane::keyboard, {u"pavucontrol"_qs}, {}, {u"help"_qs}}),
    [](const testing::TestParamInfo<Opening>& param) { return std::string(param.param.name); });

// The path has a space, quotes and a dollar sign, and must arrive as one unchanged list item, with
// no shell splitting or expanding it. The process id 4242 becomes "--relaunch-after=4242", placed
// ahead of the program's own arguments.
TEST(Relauncher, StartsTheSameProgramToBeginOnceThisProcessHasEndedThenQuits)
{
    QStringList calls;
    Relauncher relauncher({
        .program = u"/opt/Murlowe dir/murlowe \"x\" $HOME"_qs,
        .arguments = {u"--debug"_qs},
        .processId = 4242,
        .startDetached =
            [&](const QString& program, const QStringList& arguments) {
                // Flattens the call into single strings, so that one list comparison covers the
                // program, its arguments and the order against quit.
                calls << u"start"_qs << program << arguments;
                return true;
            },
        .quit = [&] { calls << u"quit"_qs; },
    });
    relauncher.relaunch();
    EXPECT_EQ(calls, (QStringList{u"start"_qs, u"/opt/Murlowe dir/murlowe \"x\" $HOME"_qs,
                                  u"--relaunch-after=4242"_qs, u"--debug"_qs, u"quit"_qs}));
    calls.clear();
    // Unlike relaunch(), this only starts the given program: the expected list has no "quit", so
    // ending this process is left to the caller.
    EXPECT_TRUE(relauncher.startNewInstance(u"/home/u/.local/lib/murlowe/versions/7/bin/murlowe"_qs,
                                            UpdateRelauncher::Arrival::asStarted));
    // An installed update's program is handed the same lasting arguments, and told when it is to
    // come quietly.
    EXPECT_EQ(calls, (QStringList{u"start"_qs, u"/home/u/.local/lib/murlowe/versions/7/bin/murlowe"_qs,
                                  u"--relaunch-after=4242"_qs, u"--debug"_qs}));
    calls.clear();
    EXPECT_TRUE(relauncher.startNewInstance(u"/home/u/.local/lib/murlowe/versions/8/bin/murlowe"_qs,
                                            UpdateRelauncher::Arrival::quietly));
    // A quiet arrival differs by one flag, added after the lasting arguments.
    EXPECT_EQ(calls, (QStringList{u"start"_qs, u"/home/u/.local/lib/murlowe/versions/8/bin/murlowe"_qs,
                                  u"--relaunch-after=4242"_qs, u"--debug"_qs, u"--after-silent-update"_qs}));
}

// Here quitting does not depend on the start: the callback reports failure and quit is still
// called.
TEST(Relauncher, QuitsAlsoWhenTheNewProcessCannotStart)
{
    bool quit = false;
    Relauncher relauncher({
        .program = u"/nonexistent/murlowe"_qs,
        .arguments = {},
        .processId = 4242,
        .startDetached = [](const QString&, const QStringList&) { return false; },
        .quit = [&] { quit = true; },
    });
    relauncher.relaunch();
    EXPECT_TRUE(quit);
}

// A restart asked for while a dictation is under way (a grant seen by home, say) waits for its end,
// and happens once then.
TEST(Relauncher, WaitsForTheWorkUnderWayToEnd)
{
    QStringList calls;
    // The busy callback reads this by reference, so the test ends the dictation by changing it.
    bool dictating = true;
    Relauncher relauncher({
        .program = u"/opt/murlowe"_qs,
        .arguments = {},
        .processId = 4242,
        .startDetached =
            [&](const QString&, const QStringList&) {
                calls << u"start"_qs;
                return true;
            },
        .quit = [&] { calls << u"quit"_qs; },
        .busy = [&] { return dictating; },
    });
    relauncher.relaunch();
    EXPECT_TRUE(calls.isEmpty());
    // The request is remembered, not dropped: neither callback has run, but the restart is still
    // due.
    EXPECT_TRUE(relauncher.isWaitingForIdle());
    relauncher.busyEnded(); // a state change that is no end: still dictating
    EXPECT_TRUE(calls.isEmpty());
    dictating = false;
    // busy is asked again at this call and is now false, so the waiting restart runs in its usual
    // order.
    relauncher.busyEnded();
    EXPECT_EQ(calls, (QStringList{u"start"_qs, u"quit"_qs}));
    // The request was used up by the restart, so another end of work finds nothing waiting and the
    // count stays at 2.
    relauncher.busyEnded();
    EXPECT_EQ(calls.size(), 2) << "restarted twice";
}

} // namespace
