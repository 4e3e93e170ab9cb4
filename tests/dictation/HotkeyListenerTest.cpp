#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/KeyboardGrabber.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XTestKeyboard.h"

#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The real listener on the X server of tools/test-env, its default hotkeys armed, writing what it calls:
// "P" push-to-talk pressed, "R" released, "T" the toggle.
class HotkeyListener : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(m_keyboard.missing());
        m_manager.configure(
            Hotkey::defaultPTT(), Hotkey::defaultToggle(), [this] { m_calls += 'P'; },
            [this] { m_calls += 'R'; }, [this] { m_calls += 'T'; });
        ASSERT_TRUE(m_manager.isActive());
    }

    bool waitFor(QAnyStringView wanted)
    {
        return QTest::qWaitFor([&] { return m_calls == wanted; }, 5000);
    }

    // The toggle's Control+Shift: heard only once everything pressed before it has been, and only while
    // no other modifier counts as held.
    void tapToggle()
    {
        m_keyboard.press("Control_L");
        m_keyboard.press("Shift_L");
        m_keyboard.release("Shift_L");
        m_keyboard.release("Control_L");
    }

    XTestKeyboard m_keyboard;
    ManualScheduler m_scheduler;
    OwnKeyEvents m_ownKeys;
    HotkeyManager m_manager{HotkeySource::createX11(m_ownKeys), m_scheduler};
    QString m_calls;
};

// Real modifier keys pressed on the X server reach the listener through XInput2.
TEST_F(HotkeyListener, XTestPressesOfModifierKeysDrivePressReleaseAndToggle)
{
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(waitFor("P")) << m_calls.toStdString();
    m_keyboard.press("a"); // another key ends the hold
    m_keyboard.release("a");
    EXPECT_TRUE(waitFor("PR")) << m_calls.toStdString();
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");

    m_keyboard.press("Alt_R"); // right-hand keys match too
    m_keyboard.press("Super_R");
    m_keyboard.release("Alt_R");
    EXPECT_TRUE(waitFor("PRPR")) << m_calls.toStdString();
    m_keyboard.release("Super_R");

    m_keyboard.press("Control_L");
    m_keyboard.press("Shift_L");
    m_keyboard.release("Shift_L");
    m_keyboard.release("Control_L");
    EXPECT_TRUE(waitFor("PRPRT")) << m_calls.toStdString();

    m_manager.stop();
    EXPECT_FALSE(m_manager.isActive());
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");
    QCoreApplication::processEvents();
    EXPECT_EQ(m_calls, QStringLiteral("PRPRT"));
}

// The program's own paste into a terminal holds the toggle's Control+Shift, and none of its keys is the
// user's. The user's own keys around it stay heard, those that come through XTest as well: a modifier
// the user held is let go by the paste, and push-to-talk matches at once after it.
TEST_F(HotkeyListener, TheProgramsOwnPasteIsNoHotkey)
{
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createX11(m_ownKeys);
    m_keyboard.press("Shift_L");
    ASSERT_TRUE(keys->pastePressed(PasteChord::controlShiftV));
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(waitFor("P")) << m_calls.toStdString();
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");
    m_keyboard.release("Shift_L");
    EXPECT_TRUE(waitFor("PR")) << m_calls.toStdString();

    ASSERT_TRUE(keys->pastePressed(PasteChord::controlShiftV));
    m_keyboard.press("Control_L");
    m_keyboard.press("Shift_L");
    m_keyboard.release("Shift_L");
    m_keyboard.release("Control_L");
    EXPECT_TRUE(waitFor("PRT")) << m_calls.toStdString();
}

// A launcher's passive grab on the logo key makes the keyboard its own while that key is down; the
// listener hears every key all the same. A push-to-talk let go Alt first ends, and the logo key alone
// afterwards starts nothing.
TEST_F(HotkeyListener, HearsTheKeysWhileALauncherGrabsTheLogoKey)
{
    KeyboardGrabber launcher;
    MURLOWE_REQUIRE(launcher.missing());
    ASSERT_TRUE(launcher.grabKey("Super_L"));
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(waitFor("P")) << m_calls.toStdString();
    m_keyboard.release("Alt_L");
    m_keyboard.release("Super_L");
    EXPECT_TRUE(waitFor("PR")) << m_calls.toStdString();
    m_keyboard.press("Super_L");
    m_keyboard.release("Super_L");
    tapToggle();
    EXPECT_TRUE(waitFor("PRT")) << m_calls.toStdString();
}

// An open menu grabs the whole keyboard: a push-to-talk let go meanwhile ends all the same, and a
// modifier tapped after the menu closed starts nothing.
TEST_F(HotkeyListener, HearsTheReleasesWhileAMenuGrabsTheKeyboard)
{
    KeyboardGrabber menu;
    MURLOWE_REQUIRE(menu.missing());
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(waitFor("P")) << m_calls.toStdString();
    ASSERT_TRUE(menu.grabKeyboard());
    m_keyboard.release("Super_L");
    m_keyboard.release("Alt_L");
    EXPECT_TRUE(waitFor("PR")) << m_calls.toStdString();
    menu.ungrabKeyboard();
    m_keyboard.press("Shift_L");
    m_keyboard.release("Shift_L");
    tapToggle();
    EXPECT_TRUE(waitFor("PRT")) << m_calls.toStdString();
}

// A release the listener does not take for the user's (here one the program's own paste was to make)
// still leaves no key held: the server has the key up, and that is what counts.
TEST_F(HotkeyListener, AKeyTheServerHasUpIsNotHeld)
{
    m_keyboard.press("Alt_L");
    m_keyboard.press("Super_L");
    EXPECT_TRUE(waitFor("P")) << m_calls.toStdString();
    {
        const std::shared_ptr<OwnKeyEvents::Chord> paste =
            m_ownKeys.sending({{m_keyboard.keycode("Alt_L"), false}});
        m_keyboard.release("Alt_L");
        EXPECT_TRUE(waitFor("PR")) << m_calls.toStdString();
    }
    m_keyboard.release("Super_L");
    m_keyboard.press("Super_L");
    m_keyboard.release("Super_L");
    tapToggle();
    EXPECT_TRUE(waitFor("PRT")) << m_calls.toStdString();
}

// How a user with Slow Keys holds the hotkeys, as a script: "+Alt_L" and "-Alt_L" press and let go a
// key, "accept" holds on until the server has taken the last key pressed and the listener has looked at
// its keys since, "gap" waits 400 ms, "brush" 150 ms (shorter than any delay here), "=PR" expects exactly
// these calls by then ("=" none), "paste" sends the program's own Control+Shift+V and waits until it is
// through, "cutPaste" the same cut short before V, its Control+Shift down, as a paste is when another
// program takes the clipboard meanwhile.
struct HeldPattern {
    const char* name;
    const char* script;
    friend void PrintTo(const HeldPattern& pattern, std::ostream* out) { *out << pattern.script; }
};

class SlowKeysListener : public HotkeyListener,
                         public testing::WithParamInterface<std::tuple<int, HeldPattern>> {
protected:
    // A script stopped by a failure leaves no key down for the next one.
    void TearDown() override
    {
        for (const QByteArray& key : std::as_const(m_pressed))
            m_keyboard.release(key.constData());
    }

    void play(const char* script, int delayMs)
    {
        for (const QString& step : QString::fromLatin1(script).split(u' ', Qt::SkipEmptyParts)) {
            const QByteArray key = step.mid(1).toLatin1();
            if (step == u"accept")
                QTest::qWait(delayMs + 200);
            else if (step == u"gap")
                QTest::qWait(400);
            else if (step == u"brush")
                QTest::qWait(150);
            else if (step == u"paste")
                paste(true);
            else if (step == u"cutPaste")
                paste(false);
            else if (step.startsWith(u'+')) {
                m_keyboard.press(key.constData());
                m_pressed.insert(key);
            } else if (step.startsWith(u'-')) {
                m_keyboard.release(key.constData());
                m_pressed.remove(key);
            } else
                ASSERT_TRUE(waitFor(step.mid(1)))
                    << "at " << step.toStdString() << ": " << m_calls.toStdString();
        }
    }

    void paste(bool whole)
    {
        bool answered = false;
        int presses = 0; // asked before Control, Shift and V
        const auto mayGo = [&] { return whole || ++presses < 3; };
        ASSERT_TRUE(m_keys->pastePressed(
            PasteChord::controlShiftV, [&](bool) { answered = true; }, mayGo));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !m_ownKeys.isChordUnderWay(); }, 8000));
    }

    const std::unique_ptr<KeyInjector> m_keys = KeyInjector::createX11(m_ownKeys);
    QSet<QByteArray> m_pressed;
};

// The server counts a press only once the key has been held its delay, and only the last key pressed
// meanwhile; the hotkeys follow the keys the user holds all the same, and a hold lasts until they are
// let go. Keys brushed for less than the delay, which the server never takes, start nothing, and leave
// nothing behind that would spoil the next hold.
TEST_P(SlowKeysListener, AHotkeyHeldLastsUntilItIsLetGo)
{
    const auto& [delayMs, pattern] = GetParam();
    ASSERT_TRUE(m_keyboard.setFilters(delayMs, 0));
    play(pattern.script, delayMs);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SlowKeysListener,
    testing::Combine(
        testing::Values(300, 600),
        testing::Values(
            HeldPattern{"pushToTalkHeldTogether", "+Alt_L +Super_L accept accept =P -Super_L -Alt_L =PR"},
            HeldPattern{"pushToTalkEachKeyUntilTaken",
                        "+Alt_L accept +Super_L accept accept =P -Super_L =PR -Alt_L =PR"},
            HeldPattern{"toggleKeysApart", "+Control_L gap +Shift_L accept =T -Shift_L -Control_L accept "
                                           "+Control_L gap +Shift_L accept =TT -Shift_L -Control_L =TT"},
            HeldPattern{"pushToTalkBrushed", "+Alt_L +Super_L brush -Super_L -Alt_L accept = "
                                             "+Alt_L +Super_L accept accept =P -Super_L -Alt_L =PR"},
            HeldPattern{"pushToTalkLogoKeyBrushedWhileAltHeld",
                        "+Alt_L accept +Super_L brush -Super_L accept = -Alt_L "
                        "+Alt_L accept +Super_L accept =P -Super_L -Alt_L =PR"},
            HeldPattern{"toggleKeysBrushed", "+Control_L +Shift_L brush -Shift_L -Control_L accept = "
                                             "+Control_L gap +Shift_L accept =T -Shift_L -Control_L =T"},
            HeldPattern{"ownPasteHeldBackToo", "paste accept = +Control_L gap +Shift_L accept =T "
                                               "-Shift_L -Control_L =T"},
            HeldPattern{"ownPasteCutShort", "cutPaste accept = +Control_L gap +Shift_L accept =T "
                                            "-Shift_L -Control_L =T"})),
    [](const testing::TestParamInfo<std::tuple<int, HeldPattern>>& testInfo) {
        return std::string(std::get<1>(testInfo.param).name) + "_" +
               std::to_string(std::get<0>(testInfo.param)) + "ms";
    });

// Bounce Keys drops a press of the key let go last when it comes within its delay, as a key's chatter
// does; the toggle takes no such press for a second tap, while a tap after the delay counts.
TEST_F(HotkeyListener, WithBounceKeysAChatteringKeyTogglesOnce)
{
    constexpr int kBounceMs = 300;
    ASSERT_TRUE(m_keyboard.setFilters(0, kBounceMs));
    m_keyboard.press("Control_L");
    m_keyboard.press("Shift_L");
    m_keyboard.release("Shift_L");
    m_keyboard.press("Shift_L");
    m_keyboard.release("Shift_L");
    m_keyboard.release("Control_L");
    EXPECT_TRUE(waitFor("T")) << m_calls.toStdString();
    QTest::qWait(kBounceMs + 200);
    EXPECT_EQ(m_calls, QStringLiteral("T")) << "the chatter toggled again";

    tapToggle();
    EXPECT_TRUE(waitFor("TT")) << m_calls.toStdString();
}

} // namespace
