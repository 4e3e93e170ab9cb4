#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/dictation/DictationCoordinator.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/platform/Clipboard.h"
#include "tests/support/ClipboardKeeper.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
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

    QTemporaryDir home;
    ManualScheduler scheduler;
    FakeEngine engine;
    FakeCorrection correction;
    correction.cleanUpActive = false;
    FakeIndicator indicator;
    ToastCenter toasts{scheduler};
    DictationStore store{home.filePath(QStringLiteral("history.json"))};
    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    ClipboardAtPaste keys;
    DictationCoordinator coordinator(DictationCoordinator::Services{
        [&engine]() -> WhisperBridgeProtocol& { return engine; },
        correction,
        indicator,
        toasts,
        store,
        *clipboard,
        keys,
        scheduler,
        [](const QString&, const QString&, const std::optional<QString>&) {},
        [] { return PermissionState::granted; },
        [&keys] { return keys.reading(); },
        [] {},
        [] {},
        {[] { return false; }, [] { return false; }, [] { return false; }, [] { return true; }},
    });

    QStringList said;
    QStringList notices;
    for (int i = 1; i <= kDictations; ++i) {
        said << QStringLiteral("Hello world %1.").arg(i);
        coordinator.startRecording(true);
        engine.finishStart();
        coordinator.stopAndTranscribe();
        engine.finishStop(said.constLast());
        scheduler.advance(DictationCoordinator::kPasteDelaySeconds);
        notices << (toasts.current() && toasts.current()->kind == Toast::Kind::Success
                        ? toasts.current()->message
                        : QStringLiteral("not pasted"));
    }
    EXPECT_EQ(keys.pasted, said);
    EXPECT_EQ(notices, said);
    EXPECT_EQ(manager.reclaims(), 0);
    EXPECT_EQ(ClipboardKeeper::readClipboard(kReadMs), said.constLast());
}

} // namespace
