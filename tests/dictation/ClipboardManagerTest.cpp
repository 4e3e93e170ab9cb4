#include "Murlowe/platform/Clipboard.h"
#include "tests/support/ClipboardKeeper.h"
#include "tests/support/DictationRig.h"
#include "tests/support/TestEnvironment.h"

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
    bool pastePressed(PasteChord, std::function<void(bool)> answered) override
    {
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

} // namespace
