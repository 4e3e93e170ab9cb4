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

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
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
    // The first key of its paste chord, and the toggle's other key.
    const char* chordFirstKey;
    const char* otherToggleKey;
    friend void PrintTo(const Terminal& terminal, std::ostream* out) { *out << terminal.name; }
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

const Terminal kXterm{"xterm", "xterm", "XTerm", {"-u8", "-e"}, false, "Shift_L", "Control_L"};
const Terminal kLxterminal{"vte", "lxterminal", "Lxterminal", {"--no-remote", "-e"},
                           true,  "Control_L",  "Shift_L"};

// Opens the terminal with a shell that reads exactly `text`'s bytes, runs `beforeDictation` once the
// shell is ready, then dictates `text`, runs `whilePasting` as the paste has begun, and expects the text
// at the shell whole, told as pasted.
void expectDictationArrives(const Terminal& terminal, const QString& text,
                            const std::function<void()>& beforeDictation = {},
                            const std::function<void()>& whilePasting = {})
{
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
    if (whilePasting)
        whilePasting();

    EXPECT_EQ(reader.waitForReceived(10'000), text) << terminal.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.toasts().current().has_value(); }, 10'000));
    EXPECT_EQ(rig.toasts().current()->kind, Toast::Kind::Success);
}

class TerminalPasteTest : public testing::TestWithParam<Terminal> {};

// A dictation delivered while a terminal has the focus arrives at the shell running in it as
// typed text. The shell reads exactly the text's bytes without waiting for a line end and writes
// them to a file; Control+V would have given it a single control character.
TEST_P(TerminalPasteTest, ADictationArrivesAtTheShellAsTypedText)
{
    expectDictationArrives(GetParam(), QStringLiteral("Привет из Murlowe: echo $HOME ёж"));
}

// With Bounce Keys on, the toggle's Shift let go last would drop the paste's own Shift pressed at
// once (a bare Insert, or Control+V): the text still arrives whole.
TEST_P(TerminalPasteTest, WithBounceKeysADictationRightAfterTheToggleArrivesWhole)
{
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    ASSERT_TRUE(keyboard.setFilters(0, 500));
    expectDictationArrives(GetParam(), QStringLiteral("Быстро: quick toggle"), [&] {
        keyboard.press("Control_L");
        keyboard.press("Shift_L");
        keyboard.release("Control_L");
        keyboard.release("Shift_L");
    });
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPasteTest, testing::Values(kXterm, kLxterminal),
                         [](const testing::TestParamInfo<Terminal>& testInfo) {
                             return testInfo.param.name;
                         });

class LateReleaseTest : public testing::TestWithParam<std::tuple<Terminal, int, int>> {};

// With Bounce Keys on, the user still holds the toggle's keys as the paste begins: the program lets them
// go itself, and the user's own releases come afterwards, each starting the server's bounce window again.
// Here the key the chord presses first is let go last, 200 ms into the paste, and the other one `apart`
// ms before it (before the paste began, where that is longer). Its press would be dropped (a bare Insert
// in xterm, Shift+V in lxterminal): it waits out the window of the user's last release, and the text
// arrives whole.
TEST_P(LateReleaseTest, TheUsersReleasesDuringThePasteDropNoKeyOfIt)
{
    const auto& [terminal, bounceMs, apartMs] = GetParam();
    constexpr int kLastReleaseMs = 200;
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    ASSERT_TRUE(keyboard.setFilters(0, bounceMs));
    expectDictationArrives(
        terminal, QStringLiteral("Отпустил поздно: late release"),
        [&] {
            keyboard.press("Control_L");
            keyboard.press("Shift_L");
            if (apartMs > kLastReleaseMs) {
                keyboard.release(terminal.otherToggleKey);
                QTest::qWait(apartMs - kLastReleaseMs);
            }
        },
        [&] {
            if (apartMs <= kLastReleaseMs) {
                QTest::qWait(kLastReleaseMs - apartMs);
                keyboard.release(terminal.otherToggleKey);
            }
            QTest::qWait(std::min(apartMs, kLastReleaseMs));
            keyboard.release(terminal.chordFirstKey);
        });
}

INSTANTIATE_TEST_SUITE_P(Releases, LateReleaseTest,
                         testing::Combine(testing::Values(kXterm, kLxterminal), testing::Values(300, 500),
                                          testing::Values(150, 400)),
                         [](const testing::TestParamInfo<std::tuple<Terminal, int, int>>& testInfo) {
                             return std::string(std::get<0>(testInfo.param).name) + "_bounce" +
                                    std::to_string(std::get<1>(testInfo.param)) + "_apart" +
                                    std::to_string(std::get<2>(testInfo.param));
                         });

// parcellite, a clipboard manager, keeping the two selections in step: what one of CLIPBOARD and PRIMARY
// gets, it copies to the other and holds there itself.
class SyncingClipboardManager {
public:
    SyncingClipboardManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("parcellite")).isEmpty()) {
            m_missing = QStringLiteral("parcellite is not installed");
            return;
        }
        QDir(m_config.path()).mkpath(QStringLiteral("parcellite"));
        QFile settings(m_config.filePath(QStringLiteral("parcellite/parcelliterc")));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write("[rc]\nuse_copy=true\nuse_primary=true\nsynchronize=true\n") < 0) {
            m_missing = QStringLiteral("parcellite's settings could not be written");
            return;
        }
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("parcellite"), {QStringLiteral("-n")});
        if (!m_process.waitForStarted(5000))
            m_missing = QStringLiteral("parcellite did not start");
    }
    ~SyncingClipboardManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    SyncingClipboardManager(const SyncingClipboardManager&) = delete;
    SyncingClipboardManager& operator=(const SyncingClipboardManager&) = delete;

    QString missing() const { return m_missing; }

    // Whether it has begun keeping the selections in step: a text set on the clipboard reaches PRIMARY.
    static bool inStep(Clipboard& clipboard)
    {
        const QString probe = QStringLiteral("in step?");
        clipboard.setText(probe);
        return QTest::qWaitFor(
            [&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == probe; }, 10'000);
    }

private:
    QTemporaryDir m_config;
    QProcess m_process;
    QString m_missing;
};

class TerminalClipboardManagerTest : public testing::TestWithParam<Terminal> {};

// With a clipboard manager in step and Bounce Keys holding the keys back, the selection the terminal
// pastes is the manager's by the time the keys go, with the dictation's text: the text arrives, told as
// pasted, not as a clipboard another program took.
TEST_P(TerminalClipboardManagerTest, TheDictationArrivesWhileAManagerKeepsTheSelectionsInStep)
{
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    SyncingClipboardManager manager;
    MURLOWE_REQUIRE(manager.missing());
    ASSERT_TRUE(keyboard.setFilters(0, 500));
    expectDictationArrives(GetParam(), QStringLiteral("Менеджер буфера: in step"), [&] {
        const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
        EXPECT_TRUE(SyncingClipboardManager::inStep(*clipboard))
            << "parcellite does not copy CLIPBOARD to PRIMARY";
    });
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalClipboardManagerTest, testing::Values(kXterm, kLxterminal),
                         [](const testing::TestParamInfo<Terminal>& testInfo) {
                             return testInfo.param.name;
                         });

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
