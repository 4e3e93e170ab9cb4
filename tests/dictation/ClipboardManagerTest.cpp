#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/ClipboardKeeper.h"
#include "tests/support/DictationRig.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XTestKeyboard.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kReadMs = 3000;
constexpr int kDictations = 40;

// Instead of pressing keys, reads what the focused window would paste at the moment the keys go.
class ClipboardAtPaste final : public KeyInjector {
public:
    QStringList pasted;

    bool isAvailable() override { return true; }
    PermissionReading reading() override { return {PermissionState::granted, PermissionIssue::none}; }
    void requestAccess(std::function<void(bool)> answered) override { answered(true); }
    PasteChord focusedWindowPasteChord() override { return PasteChord::controlV; }
    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord, std::function<void(bool)> answered, std::function<bool()> mayGo) override
    {
        if (mayGo && !mayGo()) {
            if (answered)
                answered(false);
            return true;
        }
        pasted << ClipboardKeeper::readClipboard(kReadMs).value_or(QStringLiteral("(no answer)"));
        if (answered)
            answered(true);
        return true;
    }
};

// A clipboard manager that takes the clipboard back whenever it goes empty: dictation after
// dictation, the keys paste that dictation's text and nothing of the manager's, and the clipboard
// keeps the last one.
TEST(ClipboardManagerTest, DictationsInARowPasteTheirOwnTextWhileAManagerRestoresAnEmptyClipboard)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    ClipboardKeeper manager("OLD");
    MURLOWE_REQUIRE(manager.missing());
    ASSERT_EQ(ClipboardKeeper::readClipboard(kReadMs), QStringLiteral("OLD"));

    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    ClipboardAtPaste keys;
    DictationRig rig(*clipboard, keys);

    QStringList said;
    QStringList notices;
    for (int i = 1; i <= kDictations; ++i) {
        said << QStringLiteral("Hello world %1.").arg(i);
        rig.dictate(said.constLast());
        const std::optional<Toast> notice = rig.toasts().current();
        notices << (notice && notice->kind == Toast::Kind::Success ? notice->message
                                                                   : QStringLiteral("not pasted"));
    }
    EXPECT_EQ(keys.pasted, said);
    EXPECT_EQ(notices, said);
    EXPECT_EQ(manager.reclaims(), 0);
    EXPECT_EQ(ClipboardKeeper::readClipboard(kReadMs), said.constLast());
}

struct KeysWait {
    const char* name;
    int slowKeysDelayMs;
    int bounceKeysDelayMs;
    // The chord's key that is down on the server by the time the other program takes the clipboard;
    // none where the filter holds back the whole chord.
    const char* alreadyDown;
    friend void PrintTo(const KeysWait& wait, std::ostream* out) { *out << wait.name; }
};

// Dictations into a text field of the test's own with the keyboard's filters on, through the real
// clipboard and key injector.
class FilteredDictation : public testing::Test {
protected:
    // False where the filters cannot be set or the window does not take the focus.
    bool start(int slowKeysDelayMs, int bounceKeysDelayMs)
    {
        if (!m_keyboard.setFilters(slowKeysDelayMs, bounceKeysDelayMs))
            return false;
        m_window.show();
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            return false;
        m_window.setFocus();
        return true;
    }

    XTestKeyboard m_keyboard;
    QLineEdit m_window;
    const std::unique_ptr<Clipboard> m_clipboard = Clipboard::createSystem();
    OwnKeyEvents m_ownKeys;
    const std::unique_ptr<KeyInjector> m_keys = KeyInjector::createX11(m_ownKeys);
    DictationRig m_rig{*m_clipboard, *m_keys};
};

class ClipboardTakenWhileKeysWaitTest : public FilteredDictation,
                                        public testing::WithParamInterface<KeysWait> {};

// With the keyboard's filters on, the paste's keys go out a good while after the dictation checked
// the clipboard: Bounce Keys holds back the whole chord, Slow Keys each key after Control. Another
// program that takes the clipboard meanwhile gets no key that would paste its text: the window
// receives nothing, the notice says the clipboard was taken, and no key is left down.
TEST_P(ClipboardTakenWhileKeysWaitTest, NoPastingKeyGoesOutOnceAnotherProgramTookTheClipboard)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ASSERT_TRUE(start(GetParam().slowKeysDelayMs, GetParam().bounceKeysDelayMs));
    m_rig.dictate(QStringLiteral("Our dictation"));
    ASSERT_FALSE(m_rig.toasts().current()) << "the keys were not held back";
    if (GetParam().alreadyDown) {
        // Polled without turning the event loop: the injector's next key waits on a timer of this
        // thread, so it cannot go out before the other program has the clipboard.
        const QDeadlineTimer deadline(5000);
        while (!m_keyboard.isDown(GetParam().alreadyDown))
            ASSERT_FALSE(deadline.hasExpired()) << GetParam().alreadyDown << " never went down";
    }
    ClipboardKeeper other("the other program's text");
    MURLOWE_REQUIRE(other.missing());

    ASSERT_TRUE(QTest::qWaitFor([&] { return m_rig.toasts().current().has_value(); }, 5000));
    EXPECT_EQ(m_rig.toasts().current()->message, L(QStringLiteral("dictation.paste.clipboard_taken")));
    EXPECT_FALSE(m_keyboard.isDown("Control_L"));
    EXPECT_FALSE(m_keyboard.isDown("v"));
    // A key typed now reaches the window after anything the paste typed; Slow Keys would drop a tap.
    ASSERT_TRUE(m_keyboard.setFilters(0, 0));
    m_keyboard.press("x");
    m_keyboard.release("x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.text().endsWith(QLatin1Char('x')); }, 5000));
    EXPECT_EQ(m_window.text(), QStringLiteral("x"));
}

INSTANTIATE_TEST_SUITE_P(Filters, ClipboardTakenWhileKeysWaitTest,
                         testing::Values(KeysWait{"bounceKeys", 0, 500, nullptr},
                                         KeysWait{"slowKeys", 300, 0, "Control_L"}),
                         [](const testing::TestParamInfo<KeysWait>& param) { return param.param.name; });

class ManagerWhileKeysWaitTest : public FilteredDictation, public testing::WithParamInterface<KeysWait> {};

// A clipboard manager that takes the clipboard over after every copy, with a copy of its text, holds it
// by the time the keyboard's filters let the keys go: it holds the dictation's text, so the keys go and
// the text lands, told as pasted.
TEST_P(ManagerWhileKeysWaitTest, AManagersCopyOfTheDictationIsPasted)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ClipboardKeeper manager("OLD", "CLIPBOARD", ClipboardKeeper::Reclaim::withACopy);
    MURLOWE_REQUIRE(manager.missing());
    ASSERT_TRUE(start(GetParam().slowKeysDelayMs, GetParam().bounceKeysDelayMs));
    const QString text = QStringLiteral("Our dictation");
    m_rig.dictate(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_rig.toasts().current().has_value(); }, 8000));
    EXPECT_EQ(m_rig.toasts().current()->message, text);
    EXPECT_GT(manager.reclaims(), 0) << "the manager never took the clipboard over";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.text() == text; }, 3000))
        << m_window.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Filters, ManagerWhileKeysWaitTest,
                         testing::Values(KeysWait{"bounceKeys", 0, 500, nullptr},
                                         KeysWait{"slowKeys", 300, 0, nullptr}),
                         [](const testing::TestParamInfo<KeysWait>& param) { return param.param.name; });

// Bounce Keys holds the first dictation's keys back while the next dictation is delivered: each chord
// pastes its own dictation's text, once, and neither is told as pasted under the other's text.
TEST_F(FilteredDictation, TwoDictationsHeldBackPasteEachItsOwnTextOnce)
{
    MURLOWE_REQUIRE(m_keyboard.missing());
    ASSERT_TRUE(start(0, 500));
    QStringList notices;
    QObject::connect(&m_rig.toasts(), &ToastCenter::currentChanged, [&] {
        if (m_rig.toasts().current())
            notices << m_rig.toasts().current()->message;
    });
    m_rig.dictate(QStringLiteral("First "));
    ASSERT_FALSE(m_rig.toasts().current()) << "the keys were not held back";
    m_rig.dictate(QStringLiteral("second"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 2; }, 8000))
        << notices.join(u'|').toStdString();
    EXPECT_EQ(notices, (QStringList{QStringLiteral("First "), QStringLiteral("second")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.text() == QStringLiteral("First second"); }, 3000))
        << m_window.text().toStdString();
    EXPECT_EQ(ClipboardKeeper::readClipboard(kReadMs), QStringLiteral("second"));
}

} // namespace
