/*
 * Drives a HotkeyManager through a desktop's own shortcuts and through command-line actions, and
 * checks that both reach the callbacks given to configure(). A FakeHotkeySource plays the desktop:
 * it reports shortcuts going down or up and records start attempts, requested triggers and dialog
 * requests. Shortcuts and perform() share one hold, so a command-line release can end what a
 * shortcut began. Two states are kept apart: armed, which configure() brings about, and active,
 * which also needs a source that is listening.
 */
#include "Murlowe/dictation/HotkeyManager.h"
#include "tests/support/FakeHotkeySource.h"
#include "tests/support/ManualScheduler.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Shortcut = HotkeySource::Shortcut;
using Action = HotkeyManager::Action;

// A desktop that binds the shortcuts itself.
std::unique_ptr<FakeHotkeySource> bindingShortcuts()
{
    auto desktop = std::make_unique<FakeHotkeySource>();
    desktop->setMechanism(HotkeySource::Mechanism::desktopShortcuts);
    return desktop;
}

// A hotkey manager on a manual scheduler over the fake desktop it owns.
struct ManagedHotkeys {
    // Members are initialized in the order of their declaration: desktop is bound while source
    // still holds the fake, then the scheduler is built, and only then does the manager take both.
    // With manager declared first, desktop would be bound through a null pointer.
    explicit ManagedHotkeys(std::unique_ptr<FakeHotkeySource> source)
        : desktop(*source), manager(std::move(source), scheduler)
    {
    }
    FakeHotkeySource& desktop;
    ManualScheduler scheduler;
    HotkeyManager manager;
};

struct Case {
    const char* name;
    bool smart;         // a toggle hotkey configured
    const char* script; // "+ptt -ptt +toggle": the desktop's shortcuts; "press release toggle": the
                        // command line; "stop", "configure"
    const char* calls;  // P press, R release, T toggle
};

class DesktopShortcutsTest : public testing::TestWithParam<Case> {};

TEST_P(DesktopShortcutsTest, ActLikeTheHotkeys)
{
    ManagedHotkeys hotkeys(bindingShortcuts());
    FakeHotkeySource& desktop = hotkeys.desktop;
    HotkeyManager& manager = hotkeys.manager;
    QString calls;
    // A lambda, so that the "configure" step repeats the first call with the same hotkeys and
    // callbacks.
    const auto configure = [&] {
        manager.configure(
            Hotkey::defaultPTT(), GetParam().smart ? std::optional(Hotkey::defaultToggle()) : std::nullopt,
            [&] { calls += 'P'; }, [&] { calls += 'R'; }, [&] { calls += 'T'; });
    };
    configure();

    for (const QString& step :
         QString::fromUtf8(GetParam().script).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A sign marks a shortcut reported by the desktop, a bare word a call on the manager. An
        // unknown word fails the test, since skipping it could let a misspelt script pass.
        if (step == QLatin1String("+ptt"))
            desktop.activate(Shortcut::pushToTalk);
        else if (step == QLatin1String("-ptt"))
            desktop.deactivate(Shortcut::pushToTalk);
        else if (step == QLatin1String("+toggle"))
            desktop.activate(Shortcut::toggle);
        else if (step == QLatin1String("-toggle"))
            desktop.deactivate(Shortcut::toggle);
        else if (step == QLatin1String("press"))
            manager.perform(Action::press);
        else if (step == QLatin1String("release"))
            manager.perform(Action::release);
        else if (step == QLatin1String("toggle"))
            manager.perform(Action::toggle);
        else if (step == QLatin1String("stop"))
            manager.stop();
        else if (step == QLatin1String("configure"))
            configure();
        else
            FAIL() << "unknown step " << step.toStdString();
    }
    EXPECT_EQ(calls, QString::fromUtf8(GetParam().calls)) << GetParam().name;
}

// The toggle shortcut needs a toggle hotkey, while perform(Action::toggle) needs only an armed
// manager: without one configured, "+toggle" gives nothing and "toggle toggle" gives "TT". In
// "press stop release" the R comes from stop(), and the later release finds no hold to end.
INSTANTIATE_TEST_SUITE_P(
    Scripts, DesktopShortcutsTest,
    testing::Values(
        Case{"push-to-talk down presses, up releases", false, "+ptt -ptt", "PR"},
        Case{"a repeated down or up acts once", false, "+ptt +ptt -ptt -ptt", "PR"},
        Case{"up without a down calls nothing", false, "-ptt", ""},
        Case{"stop releases a held push-to-talk once", false, "+ptt stop stop -ptt", "PR"},
        Case{"nothing acts once stopped", true, "stop +ptt -ptt +toggle press toggle", ""},
        Case{"configure keeps a hold", false, "+ptt configure -ptt", "PR"},
        Case{"the toggle fires when it goes down, in smart mode", true, "+toggle -toggle +toggle", "TT"},
        Case{"the toggle shortcut does nothing in classic mode", false, "+toggle -toggle", ""},
        Case{"command-line press and release, once per hold", false, "press press release release", "PR"},
        Case{"a command-line release ends a shortcut's hold", false, "+ptt release -ptt", "PR"},
        Case{"the command-line toggle acts in either mode", false, "toggle toggle", "TT"},
        Case{"a command-line press survives until stop", true, "press stop release", "PR"}));

// Each configure() here adds one entry: the push-to-talk trigger, a bar, then the toggle trigger.
// <cmd> becomes LOGO, and without a toggle the part after the bar stays empty, as in "ALT+LOGO|".
// The second call passes on its new triggers but does not start the source again.
TEST(DesktopShortcuts, TheHotkeysAreTheTriggersAskedForBeforeListeningStarts)
{
    ManagedHotkeys hotkeys(std::make_unique<FakeHotkeySource>());
    FakeHotkeySource& desktop = hotkeys.desktop;
    HotkeyManager& manager = hotkeys.manager;
    manager.configure(*Hotkey::fromPynput(QStringLiteral("<ctrl>+<cmd>+<f5>")), Hotkey::defaultToggle(), {},
                      {}, {});
    manager.configure(Hotkey::defaultPTT(), std::nullopt, {}, {}, {});
    EXPECT_EQ(desktop.preferredTriggers,
              (QStringList{QStringLiteral("CTRL+LOGO+F5|CTRL+SHIFT"), QStringLiteral("ALT+LOGO|")}));
    EXPECT_EQ(desktop.startAttempts, 1);
}

// Binding again may ask the user again, so disarming leaves the desktop's shortcuts bound, unheard.
TEST(DesktopShortcuts, StopDisarmsButKeepsTheDesktopsBinding)
{
    ManagedHotkeys hotkeys(bindingShortcuts());
    FakeHotkeySource& desktop = hotkeys.desktop;
    HotkeyManager& manager = hotkeys.manager;
    QString calls;
    const auto arm = [&] {
        manager.configure(
            Hotkey::defaultPTT(), std::nullopt, [&] { calls += 'P'; }, [&] { calls += 'R'; }, {});
    };
    arm();
    manager.stop();
    EXPECT_TRUE(desktop.isListening());
    EXPECT_FALSE(manager.isActive());
    // Bound but disarmed: this pair must leave no trace, so the final "P" is the press made after
    // arming again.
    desktop.activate(Shortcut::pushToTalk);
    desktop.deactivate(Shortcut::pushToTalk);
    arm();
    EXPECT_TRUE(manager.isActive());
    // Arming again reuses the binding, so the count stays at the one attempt of the first arm().
    EXPECT_EQ(desktop.startAttempts, 1);
    desktop.activate(Shortcut::pushToTalk);
    EXPECT_EQ(calls, QStringLiteral("P"));
}

// The cards' button before the hotkeys are armed (onboarding) has the desktop bind them with the
// hotkeys asked for; once bound it opens the desktop's dialog. Neither arms anything.
TEST(DesktopShortcuts, TheButtonBindsFirstThenOpensTheDialog)
{
    ManagedHotkeys hotkeys(bindingShortcuts());
    FakeHotkeySource& desktop = hotkeys.desktop;
    HotkeyManager& manager = hotkeys.manager;
    // Hands over the hotkeys without arming, so that the binding below has triggers to ask for.
    manager.setPreferredHotkeys(Hotkey::defaultPTT(), Hotkey::defaultToggle());
    manager.configureDesktopShortcuts(QStringLiteral("x11:3a00007"));
    EXPECT_EQ(desktop.preferredTriggers, QStringList{QStringLiteral("ALT+LOGO|CTRL+SHIFT")});
    EXPECT_EQ(desktop.startAttempts, 1);
    EXPECT_TRUE(desktop.configureCalls.isEmpty());
    // The same call now asks for the dialog because the first one bound the shortcuts; the window
    // identifier is passed on unchanged.
    manager.configureDesktopShortcuts(QStringLiteral("x11:3a00007"));
    EXPECT_EQ(desktop.configureCalls, QStringList{QStringLiteral("x11:3a00007")});
    EXPECT_FALSE(manager.isArmed());
    // False although the desktop is bound, since listening alone does not make the manager active.
    EXPECT_FALSE(manager.isActive());
}

TEST(DesktopShortcuts, CommandLineActionsWorkWhileListeningCannotStart)
{
    auto unavailable = std::make_unique<FakeHotkeySource>();
    unavailable->available = false;
    ManagedHotkeys hotkeys(std::move(unavailable));
    HotkeyManager& manager = hotkeys.manager;
    QString calls;
    // This press must not begin a hold, or the one after configure() would count as a repeat and
    // its P would be missing.
    manager.perform(Action::press); // not armed yet
    manager.configure(
        Hotkey::defaultPTT(), std::nullopt, [&] { calls += 'P'; }, [&] { calls += 'R'; }, {});
    ASSERT_FALSE(manager.isActive());
    EXPECT_TRUE(manager.isArmed());
    manager.perform(Action::press);
    manager.perform(Action::release);
    EXPECT_EQ(calls, QStringLiteral("PR"));
}

} // namespace
