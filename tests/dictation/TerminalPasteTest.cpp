#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/ClipboardKeeper.h"
#include "tests/support/DictationRig.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TerminalReader.h"
#include "tests/support/TerminalWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XTestKeyboard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Terminal {
    const char* name;
    const char* program;
    const char* windowClass;
    // The terminal's arguments before the script it runs, and whether the script's command line
    // goes as one argument.
    QStringList arguments;
    bool commandAsOneArgument;
};

// The terminal running the reader's script, not started yet.
std::unique_ptr<TerminalWindow> terminalReading(const Terminal& terminal, const TerminalReader& reader)
{
    QStringList arguments = terminal.arguments;
    if (terminal.commandAsOneArgument)
        arguments << QStringLiteral("sh '%1'").arg(reader.script());
    else
        arguments << QStringLiteral("sh") << reader.script();
    return std::make_unique<TerminalWindow>(QString::fromLatin1(terminal.program), arguments,
                                            QString::fromLatin1(terminal.windowClass));
}

const Terminal kXterm{"xterm", "xterm", "XTerm", {"-u8", "-e"}, false};

class TerminalPasteTest : public testing::TestWithParam<Terminal> {
protected:
    // Opens the terminal with a shell that reads exactly `text`'s bytes, runs `beforeDictation` once
    // the shell is ready, then dictates `text` and expects it at the shell whole.
    void expectDictationArrives(const QString& text, const std::function<void()>& beforeDictation = {})
    {
        const Terminal& terminal = GetParam();
        QTemporaryDir dir;
        const TerminalReader reader(dir.path(), text.toUtf8().size());
        ASSERT_TRUE(reader.written());
        const std::unique_ptr<TerminalWindow> window = terminalReading(terminal, reader);
        MURLOWE_REQUIRE(window->missing());
        ASSERT_TRUE(window->open(20'000)) << terminal.name << " did not open or take the focus";
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.ready(); }, 20'000)) << "the shell did not start";

        const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
        OwnKeyEvents ownKeys;
        const std::unique_ptr<KeyInjector> keys = KeyInjector::createX11(ownKeys);
        DictationRig rig(*clipboard, *keys);
        if (beforeDictation)
            beforeDictation();
        rig.dictate(text, 1.0);

        EXPECT_EQ(reader.waitForReceived(10'000), text) << terminal.name;
        ASSERT_TRUE(rig.toasts().current());
        EXPECT_EQ(rig.toasts().current()->kind, Toast::Kind::Success);
    }
};

// A dictation delivered while a terminal has the focus arrives at the shell running in it as
// typed text. The shell reads exactly the text's bytes without waiting for a line end and writes
// them to a file; Control+V would have given it a single control character.
TEST_P(TerminalPasteTest, ADictationArrivesAtTheShellAsTypedText)
{
    expectDictationArrives(QStringLiteral("Привет из Murlowe: echo $HOME ёж"));
}

// With Bounce Keys on, the toggle's Shift let go last would drop the paste's own Shift pressed at
// once (a bare Insert, or Control+V): the text still arrives whole.
TEST_P(TerminalPasteTest, WithBounceKeysADictationRightAfterTheToggleArrivesWhole)
{
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    ASSERT_TRUE(keyboard.setFilters(0, 500));
    expectDictationArrives(QStringLiteral("Быстро: quick toggle"), [&] {
        keyboard.press("Control_L");
        keyboard.press("Shift_L");
        keyboard.release("Control_L");
        keyboard.release("Shift_L");
    });
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalPasteTest,
    testing::Values(kXterm, Terminal{"vte", "lxterminal", "Lxterminal", {"--no-remote", "-e"}, true}),
    [](const testing::TestParamInfo<Terminal>& testInfo) { return testInfo.param.name; });

// xterm pastes PRIMARY on Shift+Insert. A program that keeps PRIMARY for itself takes it back from
// the dictation before the paste's turn: no keys go out, so its text is never typed into the shell,
// and the notice says why. Once it has gone, the next dictation is the first thing the shell reads.
TEST(TerminalPrimaryTest, XtermGetsNoKeysWhileAnotherProgramHoldsPrimary)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("Привет из Murlowe: echo $HOME ёж");
    const TerminalReader reader(dir.path(), text.toUtf8().size());
    ASSERT_TRUE(reader.written());
    const std::unique_ptr<TerminalWindow> window = terminalReading(kXterm, reader);
    MURLOWE_REQUIRE(window->missing());
    ASSERT_TRUE(window->open(20'000)) << "xterm did not open or take the focus";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.ready(); }, 20'000)) << "the shell did not start";

    const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    OwnKeyEvents ownKeys;
    const std::unique_ptr<KeyInjector> keys = KeyInjector::createX11(ownKeys);
    DictationRig rig(*clipboard, *keys);
    {
        ClipboardKeeper holder("rm -rf ~/the-other-programs-selection-text", "PRIMARY",
                               ClipboardKeeper::Reclaim::whenAnotherOwnerSetsIt);
        MURLOWE_REQUIRE(holder.missing());
        rig.dictate(QStringLiteral("First dictation"), 0.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return holder.reclaims() > 0; }, 10'000))
            << "PRIMARY was not set with the clipboard";
        rig.wait(DictationCoordinator::kPasteDelaySeconds);
        ASSERT_TRUE(rig.toasts().current());
        EXPECT_EQ(rig.toasts().current()->message, L(QStringLiteral("dictation.paste.selection_taken")));
    }

    rig.dictate(text);
    EXPECT_EQ(reader.waitForReceived(10'000), text);
    ASSERT_TRUE(rig.toasts().current());
    EXPECT_EQ(rig.toasts().current()->kind, Toast::Kind::Success);
}

} // namespace
