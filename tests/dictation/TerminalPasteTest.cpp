#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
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
        QStringList arguments = terminal.arguments;
        if (terminal.commandAsOneArgument)
            arguments << QStringLiteral("sh '%1'").arg(reader.script());
        else
            arguments << QStringLiteral("sh") << reader.script();
        TerminalWindow window(QString::fromLatin1(terminal.program), arguments,
                              QString::fromLatin1(terminal.windowClass));
        MURLOWE_REQUIRE(window.missing());
        ASSERT_TRUE(window.open(20'000)) << terminal.name << " did not open or take the focus";
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.ready(); }, 20'000)) << "the shell did not start";

        const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
        OwnKeyEvents ownKeys;
        const std::unique_ptr<KeyInjector> keys = KeyInjector::createX11(ownKeys);
        DictationRig rig(*clipboard, *keys);
        if (beforeDictation)
            beforeDictation();
        rig.dictate(text, 1.0);

        QString got;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                got = reader.received();
                return !got.isEmpty();
            },
            10'000))
            << terminal.name << ": nothing arrived";
        EXPECT_EQ(got, text) << terminal.name;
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
    testing::Values(Terminal{"xterm", "xterm", "XTerm", {"-u8", "-e"}, false},
                    Terminal{"vte", "lxterminal", "Lxterminal", {"--no-remote", "-e"}, true}),
    [](const testing::TestParamInfo<Terminal>& testInfo) { return testInfo.param.name; });

} // namespace
