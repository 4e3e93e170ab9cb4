#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/ClipboardKeeper.h"
#include "tests/support/DictationRig.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XTestKeyboard.h"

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

// With Bounce Keys on, the paste's keys wait out the filter's delay after the dictation has checked
// the clipboard. Another program that takes the clipboard in that wait gets no keys that would paste
// its text: the window receives nothing, and the notice says the clipboard was taken.
TEST(ClipboardTakenWhileKeysWaitTest, NoKeysGoOutOnceAnotherProgramTookTheClipboard)
{
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    ASSERT_TRUE(keyboard.setFilters(0, 500));
    QLineEdit window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();

    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createX11(ownKeys);
    DictationRig rig(*clipboard, *keys);
    rig.dictate(QStringLiteral("Our dictation"));
    ASSERT_FALSE(rig.toasts().current()) << "the keys were not held back";
    ClipboardKeeper other("the other program's text");
    MURLOWE_REQUIRE(other.missing());

    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.toasts().current().has_value(); }, 5000));
    EXPECT_EQ(rig.toasts().current()->message, L(QStringLiteral("dictation.paste.clipboard_taken")));
    // A key typed now reaches the window after anything the paste typed.
    keyboard.press("x");
    keyboard.release("x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.text().endsWith(QLatin1Char('x')); }, 5000));
    EXPECT_EQ(window.text(), QStringLiteral("x"));
}

} // namespace
