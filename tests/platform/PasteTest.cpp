#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/Permissions.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XTestKeyboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Where the paste is to land: a text field of the test's own with the input focus.
bool showFocused(QLineEdit& window)
{
    window.resize(400, 40);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    window.setFocus();
    return true;
}

struct Case {
    const char* name;
    const char* layouts; // setxkbmap layouts, "" to keep the server's
    int group;           // the active group
    bool hotkeyHeld;     // Alt and Super still down when the paste is sent
};

class PasteTest : public testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        if (m_keyboard.missing().isEmpty())
            m_keyboard.setLayouts(QStringLiteral("us"), 0);
    }

    XTestKeyboard m_keyboard;
};

TEST_P(PasteTest, ThePasteLandsInTheFocusedWindow)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    if (*GetParam().layouts &&
        !m_keyboard.setLayouts(QString::fromUtf8(GetParam().layouts), GetParam().group))
        GTEST_SKIP() << "setxkbmap could not load the layouts " << GetParam().layouts;

    QLineEdit window;
    ASSERT_TRUE(showFocused(window));

    const QString text = QStringLiteral("Вставка из Murlowe: paste landed");
    Clipboard::createSystem()->setText(text);
    if (GetParam().hotkeyHeld) {
        m_keyboard.press("Alt_L");
        m_keyboard.press("Super_L");
    }
    EXPECT_EQ(Permissions::accessibility(), PermissionState::granted);
    OwnKeyEvents ownKeys;
    const auto keys = KeyInjector::createX11(ownKeys);
    EXPECT_EQ(keys->focusedWindowPasteChord(), PasteChord::controlV) << "a Qt window pastes on Control+V";
    ASSERT_TRUE(keys->pastePressed(keys->focusedWindowPasteChord()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == text; }, 5000))
        << GetParam().name << ": " << window.text().toStdString();
    if (GetParam().hotkeyHeld) {
        m_keyboard.release("Super_L");
        m_keyboard.release("Alt_L");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PasteTest,
                         testing::Values(Case{"us layout", "", 0, false},
                                         Case{"hotkey modifiers still held", "", 0, true},
                                         Case{"russian group active", "us,ru", 1, false},
                                         Case{"russian first, hotkey held", "ru,us", 0, true}));

struct FilterCase {
    const char* name;
    int slowKeysDelayMs;
    int bounceKeysDelayMs;
    friend void PrintTo(const FilterCase& filters, std::ostream* out) { *out << filters.name; }
};

class FilteredPasteTest : public testing::TestWithParam<FilterCase> {
protected:
    XTestKeyboard m_keyboard;
};

// With the keyboard's accessibility filters on, a paste sent the moment the user has let go the
// toggle's Control+Shift types the text, each time: no key of the chord is dropped or held back.
TEST_P(FilteredPasteTest, ThePasteRightAfterTheToggleLandsWhole)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(m_keyboard.setFilters(GetParam().slowKeysDelayMs, GetParam().bounceKeysDelayMs));
    QLineEdit window;
    ASSERT_TRUE(showFocused(window));

    const QString text = QStringLiteral("Вставка из Murlowe: paste landed");
    Clipboard::createSystem()->setText(text);
    OwnKeyEvents ownKeys;
    const auto keys = KeyInjector::createX11(ownKeys);
    for (int toggle = 0; toggle < 2; ++toggle) {
        window.clear();
        m_keyboard.press("Control_L");
        m_keyboard.press("Shift_L");
        m_keyboard.release("Shift_L");
        m_keyboard.release("Control_L");
        bool answered = false;
        ASSERT_TRUE(keys->pastePressed(PasteChord::controlV, [&](bool) { answered = true; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered && window.text() == text; }, 5000))
            << GetParam().name << ", toggle " << toggle << ": " << window.text().toStdString();
    }
}

// The filters hold a chord back for a while; a second paste asked meanwhile follows the first
// instead of mixing its keys into it (a modifier dropped or let go early would type a bare "v").
TEST_P(FilteredPasteTest, TwoPastesAskedTogetherBothLand)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ASSERT_TRUE(m_keyboard.setFilters(GetParam().slowKeysDelayMs, GetParam().bounceKeysDelayMs));
    QLineEdit window;
    ASSERT_TRUE(showFocused(window));

    const QString text = QStringLiteral("twice ");
    Clipboard::createSystem()->setText(text);
    OwnKeyEvents ownKeys;
    const auto keys = KeyInjector::createX11(ownKeys);
    QList<int> answers;
    ASSERT_TRUE(keys->pastePressed(PasteChord::controlV, [&](bool) { answers << 1; }));
    ASSERT_TRUE(keys->pastePressed(PasteChord::controlV, [&](bool) { answers << 2; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2 && window.text() == text + text; }, 8000))
        << GetParam().name << ": " << window.text().toStdString();
    EXPECT_EQ(answers, (QList<int>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Filters, FilteredPasteTest,
                         testing::Values(FilterCase{"bounceKeys", 0, 500}, FilterCase{"slowKeys", 300, 0}),
                         [](const testing::TestParamInfo<FilterCase>& testInfo) {
                             return testInfo.param.name;
                         });

struct Touches {
    const char* name;
    int count;   // keys the user brushes, 150 ms apart, from a moment after the chord began
    bool pasted; // the chord completes and is told so; else it is told as not pasted
    friend void PrintTo(const Touches& touches, std::ostream* out) { *out << touches.name; }
};

class SlowKeysTouchTest : public testing::TestWithParam<Touches> {
protected:
    XTestKeyboard m_keyboard;
};

// With Slow Keys the server takes only the last key pressed once it has been held its delay: a key the
// user brushes while the chord's Control waits takes its place. Control is pressed again, so the window
// never reads a lone V; a chord the user keeps from completing leaves no key down, types nothing, and is
// told as not pasted.
TEST_P(SlowKeysTouchTest, AKeyTouchedMidChordDoesNotTypeALoneV)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ASSERT_TRUE(m_keyboard.setFilters(300, 0));
    QLineEdit window;
    ASSERT_TRUE(showFocused(window));
    const QString text = QStringLiteral("Вставка из Murlowe: paste landed");
    Clipboard::createSystem()->setText(text);
    OwnKeyEvents ownKeys;
    const auto keys = KeyInjector::createX11(ownKeys);
    std::optional<bool> answer;
    ASSERT_TRUE(keys->pastePressed(PasteChord::controlV, [&](bool pasted) { answer = pasted; }));
    for (int touch = 0; touch < GetParam().count; ++touch) {
        QTest::qWait(100);
        m_keyboard.press("Alt_L");
        QTest::qWait(50);
        m_keyboard.release("Alt_L");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15'000));
    EXPECT_EQ(*answer, GetParam().pasted);
    EXPECT_EQ(window.text(), GetParam().pasted ? text : QString());
    EXPECT_FALSE(m_keyboard.isDown("Control_L"));
    EXPECT_FALSE(m_keyboard.isDown("v"));
}

INSTANTIATE_TEST_SUITE_P(Touches, SlowKeysTouchTest,
                         testing::Values(Touches{"once", 1, true}, Touches{"throughout", 30, false}),
                         [](const testing::TestParamInfo<Touches>& testInfo) { return testInfo.param.name; });

// The program quitting while a held-back chord is on its way leaves none of its keys down: a
// Control left pressed would turn the user's next keys into shortcuts.
TEST(FilteredPaste, AChordCutShortLeavesNoKeyDown)
{
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    ASSERT_TRUE(keyboard.setFilters(600, 0));
    OwnKeyEvents ownKeys;
    auto keys = KeyInjector::createX11(ownKeys);
    ASSERT_TRUE(keys->pastePressed(PasteChord::controlShiftV));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.isDown("Control_L"); }, 5000));
    keys.reset();
    EXPECT_FALSE(keyboard.isDown("Control_L"));
    EXPECT_FALSE(keyboard.isDown("Shift_L"));
    // The next test starts with both up, whatever happened here.
    keyboard.release("Shift_L");
    keyboard.release("Control_L");
}

} // namespace
