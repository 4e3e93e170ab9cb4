#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/support/DictationRig.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TerminalReader.h"
#include "tests/support/TerminalWindow.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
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

class TerminalPasteTest : public testing::TestWithParam<Terminal> {};

// A dictation delivered while a terminal has the focus arrives at the shell running in it as
// typed text. The shell reads exactly the text's bytes without waiting for a line end and writes
// them to a file; Control+V would have given it a single control character.
TEST_P(TerminalPasteTest, ADictationArrivesAtTheShellAsTypedText)
{
    const Terminal& terminal = GetParam();
    QTemporaryDir dir;
    const QString text = QStringLiteral("Привет из Murlowe: echo $HOME ёж");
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

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalPasteTest,
    testing::Values(Terminal{"xterm", "xterm", "XTerm", {"-u8", "-e"}, false},
                    Terminal{"vte", "lxterminal", "Lxterminal", {"--no-remote", "-e"}, true}),
    [](const testing::TestParamInfo<Terminal>& testInfo) { return testInfo.param.name; });

} // namespace
