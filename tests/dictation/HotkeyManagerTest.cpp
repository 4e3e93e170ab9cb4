/*
 * Feeds scripted key events and start failures to a HotkeyManager and checks which callbacks run.
 * A FakeHotkeySource stands in for the keyboard and a ManualScheduler for the clock, so no test
 * waits for real time. The manager owns the source, while each test keeps a reference through
 * which it presses keys or makes listening fail. Callbacks are handed over by configure(), which
 * therefore comes before the first key.
 */
#include "Murlowe/dictation/HotkeyManager.h"

#include "tests/support/FakeHotkeySource.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualScheduler.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Role = HotkeySource::KeyRole;

// A key of the test keyboard: its keycode and role, by a short name.
struct Key {
    quint32 keycode;
    Role role;
};

// Looks the name up in a table built on the first call. An unknown name gives a value-initialized
// Key with keycode 0 and no error, so a name used in a case's events has to be in the table.
Key key(const QString& name)
{
    static const QHash<QString, Key> keys{
        {QStringLiteral("ctrl"), {37, Role::control}},      {QStringLiteral("alt"), {64, Role::alt}},
        {QStringLiteral("altR"), {108, Role::alt}},         {QStringLiteral("shift"), {50, Role::shift}},
        {QStringLiteral("super"), {133, Role::super}},      {QStringLiteral("superR"), {134, Role::super}},
        {QStringLiteral("caps"), {66, Role::lockModifier}}, {QStringLiteral("space"), {65, Role::other}},
        {QStringLiteral("a"), {38, Role::other}},
    };
    return keys.value(name);
}

struct Case {
    const char* name;
    const char* ptt;    // token form
    const char* toggle; // token form, "" for none
    const char* events; // "+alt +super -alt": presses and releases
    const char* calls;  // P press, R release, T toggle
};

class HotkeyMatchingTest : public testing::TestWithParam<Case> {};

TEST_P(HotkeyMatchingTest, CallsBackOnExactModifierSets)
{
    // The reference is taken before the move, which passes on ownership but leaves the object
    // where it is.
    auto source = std::make_unique<FakeHotkeySource>();
    FakeHotkeySource& keyboard = *source;
    ManualScheduler scheduler;
    HotkeyManager manager(std::move(source), scheduler);
    QString calls;
    const QString toggle = QString::fromUtf8(GetParam().toggle);
    // An empty token form reads as no hotkey at all: an empty modifier set.
    manager.configure(
        Hotkey::fromPynput(QString::fromUtf8(GetParam().ptt)).value_or(Hotkey{}),
        toggle.isEmpty() ? std::nullopt : Hotkey::fromPynput(toggle), [&] { calls += 'P'; },
        [&] { calls += 'R'; }, [&] { calls += 'T'; });
    // Without this, the row that expects no calls would also pass if listening had never started.
    ASSERT_TRUE(manager.isActive());

    for (const QString& event :
         QString::fromUtf8(GetParam().events).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first character is the direction, the rest the name: "-altR" releases the key
        // "altR".
        const Key pressed = key(event.mid(1));
        if (event.startsWith(QLatin1Char('+')))
            keyboard.press(pressed.keycode, pressed.role);
        else
            keyboard.release(pressed.keycode, pressed.role);
    }
    EXPECT_EQ(calls, QString::fromUtf8(GetParam().calls)) << GetParam().name;
}

// A hold follows the modifier roles that are down, not single keys. In "+alt +altR +super -alt
// -altR" super completes the set (P), -alt changes nothing because altR still supplies the role,
// and -altR breaks the set (R). In the first toggle row shift completes the set twice while ctrl
// stays down, hence "TT".
INSTANTIATE_TEST_SUITE_P(
    Sequences, HotkeyMatchingTest,
    testing::Values(
        Case{"press when the set is complete, release on either key", "<alt>+<cmd>", "",
             "+alt +super -alt -super", "PR"},
        Case{"a further modifier releases, taking it away presses again", "<alt>+<cmd>", "",
             "+alt +super +shift -shift", "PRP"},
        Case{"another key releases; letting go then calls nothing", "<alt>+<cmd>", "",
             "+alt +super +a -a -super -alt", "PR"},
        Case{"after a key, caps lock with the set still held presses again", "<alt>+<cmd>", "",
             "+alt +super +a +caps", "PRP"},
        Case{"right-hand keys match like left-hand ones", "<alt>+<cmd>", "", "+altR +superR -altR", "PR"},
        Case{"both keys of a pair: releasing one keeps the hold", "<alt>+<cmd>", "",
             "+alt +altR +super -alt -altR", "PR"},
        Case{"caps lock changes nothing while held", "<alt>+<cmd>", "", "+caps +alt +super +caps -caps", "P"},
        Case{"a hotkey with a key fires on its modifiers; the key releases", "<alt>+<space>", "",
             "+alt +space", "PR"},
        Case{"an empty push-to-talk set never fires", "", "", "+alt +super -super", ""},
        Case{"toggle fires once per press, not on release", "<alt>+<cmd>", "<ctrl>+<shift>",
             "+ctrl +shift -shift +shift -shift -ctrl", "TT"},
        Case{"disjoint sets fire only on their own", "<alt>+<cmd>", "<ctrl>+<shift>",
             "+alt +super -alt -super +ctrl +shift", "PRT"},
        Case{"a key press does not touch the toggle", "<alt>", "<ctrl>", "+ctrl +a -a", "T"}));

// Upper-case letters belong to the first configuration, lower-case ones to the second. "Pr" means
// that the second configure() neither ended the hold (R) nor began it anew (p), and that the
// release went to the callback set last.
TEST(HotkeyManager, ConfigureKeepsAHoldAndTheNextChangeCallsTheNewRelease)
{
    auto source = std::make_unique<FakeHotkeySource>();
    FakeHotkeySource& keyboard = *source;
    ManualScheduler scheduler;
    HotkeyManager manager(std::move(source), scheduler);
    QString calls;
    manager.configure(
        Hotkey::defaultPTT(), std::nullopt, [&] { calls += 'P'; }, [&] { calls += 'R'; }, {});
    keyboard.press(64, Role::alt);
    keyboard.press(133, Role::super);
    manager.configure(
        Hotkey::defaultPTT(), std::nullopt, [&] { calls += 'p'; }, [&] { calls += 'r'; }, {});
    keyboard.release(64, Role::alt);
    EXPECT_EQ(calls, QStringLiteral("Pr"));
}

// The first stop() has to end the hold itself, since no key is let go; the second finds nothing
// held.
TEST(HotkeyManager, StopReleasesAHoldExactlyOnce)
{
    auto source = std::make_unique<FakeHotkeySource>();
    FakeHotkeySource& keyboard = *source;
    ManualScheduler scheduler;
    HotkeyManager manager(std::move(source), scheduler);
    int releases = 0;
    manager.configure(Hotkey::defaultPTT(), std::nullopt, {}, [&] { ++releases; }, {});
    keyboard.press(64, Role::alt);
    keyboard.press(133, Role::super);
    manager.stop();
    manager.stop();
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(manager.isActive());
}

TEST(HotkeyManager, RetriesEveryOneAndAHalfSecondsUntilListeningWorks)
{
    auto source = std::make_unique<FakeHotkeySource>();
    FakeHotkeySource& keyboard = *source;
    keyboard.available = false;
    ManualScheduler scheduler;
    // Has to exist before the first configure(), because the failures logged there are part of the
    // 3 counted below.
    const LogCapture capture;
    HotkeyManager manager(std::move(source), scheduler);
    manager.configure(Hotkey::defaultPTT(), std::nullopt, {}, {}, {});
    manager.configure(Hotkey::defaultPTT(), std::nullopt, {}, {}, {});
    EXPECT_EQ(scheduler.pendingCount(), 1); // one loop for both
    EXPECT_FALSE(manager.isActive());

    // Both configure() calls tried at once, which makes 2 attempts. At 1.4 s there is no other, at
    // 1.5 s the loop makes the third, and the one at 3.0 s succeeds, which leaves three logged
    // failures and an empty schedule.
    scheduler.advance(1.4);
    EXPECT_EQ(keyboard.startAttempts, 2);
    scheduler.advance(0.1);
    EXPECT_EQ(keyboard.startAttempts, 3);
    keyboard.available = true;
    scheduler.advance(1.5);
    const QStringList lines = capture.lines();
    EXPECT_TRUE(manager.isActive());
    EXPECT_FALSE(manager.isRearming());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(lines.count(QStringLiteral("Murlowe: HotkeyManager.start() failed — Accessibility?")), 3);
    EXPECT_EQ(lines.last(), QStringLiteral("Murlowe: HotkeyManager.start() OK — event-tap active"));
}

} // namespace
