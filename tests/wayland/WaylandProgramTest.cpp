/*
 * Takes the built program through what a user does with it, for the end-to-end cases that derive
 * from this fixture. SetUp() prepares the service, the stored consent and the model, then
 * onboard() starts the program, signs up and grants the permissions, and after that a case can
 * dictate. The dictation helpers all end in dictateInto(), which opens a window, speaks while the
 * program records and returns the text that arrived. A failed step inside a dictation is recorded
 * without ending the case, so callers compare the returned text themselves.
 */
#include "tests/wayland/WaylandProgramTest.h"

#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/support/wayland/WaylandTextClient.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {
const QString kPassword = QStringLiteral("Quiet-Harbour-42");
}

QString WaylandProgramTest::scriptedText()
{
    return QString::fromLatin1(TinyWhisperModel::kScriptedText).trimmed();
}

// Screenshots are optional: without the folder variable or the grim tool nothing is taken, and
// grim's exit code is ignored, so a failed shot fails no case.
void WaylandProgramTest::shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
    if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("grim")).isEmpty())
        return;
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("grim"), {QDir(folder).filePath(name + QStringLiteral(".png"))});
}

void WaylandProgramTest::SetUp()
{
    MURLOWE_REQUIRE(m_user.missing());
    ASSERT_TRUE(m_service.start());
    // No consent kept from another case.
    SecretStore::system().clear(QStringLiteral(MURLOWE_KEYCHAIN_SERVICE),
                                QStringLiteral("remote_desktop_restore_token"));
    // The recognition model is in place: preparing it only warms it up. The model server is there
    // as the program's configuration wants one.
    const ModelLocations models(m_program.dataDirectory());
    ASSERT_TRUE(TinyWhisperModel::install(models.whisperCppFile()));
    // A process gets its environment when it starts, so this has to be set before onboard() starts
    // the program.
    m_program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_MODEL_SERVER"), m_models.baseUrl().toString());
}

void WaylandProgramTest::onboard(const QString& shotPrefix, const std::function<void()>& answerConsent,
                                 PasteConsent consent, const std::function<void()>& bindShortcuts)
{
    const QString email = QStringLiteral("%1@murlowe.test").arg(shotPrefix);
    ASSERT_TRUE(m_user.start({QStringLiteral("--api-base"), m_service.baseUrl().toString()})) << m_user.log();
    ASSERT_NO_FATAL_FAILURE(m_user.signUpByEmail(email, kPassword, shotPrefix));
    AccessibleProgram& ui = m_user.ui();
    ASSERT_TRUE(ui.waitForName(m_text("perm.title"), kStepMs)) << m_user.log();
    if (consent == PasteConsent::asked) {
        ASSERT_TRUE(ui.press(m_text("perm.action.request"), kStepMs)) << ui.describe().toStdString();
    }
    // Consent is answered after the request and before the shortcuts are bound; an empty function
    // skips the step.
    if (answerConsent) {
        ASSERT_NO_FATAL_FAILURE(answerConsent());
    }
    ASSERT_TRUE(ui.press(m_text("perm.action.bind"), kStepMs)) << ui.describe().toStdString();
    if (bindShortcuts) {
        ASSERT_NO_FATAL_FAILURE(bindShortcuts());
    }
    // The result is kept rather than asserted at once, so that the screenshot shows the
    // permissions page even when one was not granted.
    const bool allGranted = ui.waitForName(m_text("common.continue"), kStepMs).has_value();
    shot(shotPrefix + QStringLiteral("-permissions"));
    ASSERT_TRUE(allGranted && ui.press(m_text("common.continue"), kStepMs))
        << "a permission is missing\n"
        << ui.describe().toStdString() << m_user.log();
    ASSERT_TRUE(ui.waitForName(m_text("onboarding.hotkey.title"), kStepMs));
    shot(shotPrefix + QStringLiteral("-hotkey"));
    ASSERT_TRUE(ui.press(m_text("common.continue"), kStepMs));
    // Returning earlier would let a case press the hotkey before the program has set it up.
    ASSERT_TRUE(m_program.waitForLine(
        QStringLiteral("configureGlobalHotkey onboarded=true enabled=true signedIn=true"), kStepMs))
        << m_user.log();
}

QString WaylandProgramTest::dictate(const std::function<void()>& begin, const std::function<void()>& end,
                                    const QString& shotPrefix, const std::function<std::string()>& whyNothing)
{
    WaylandTextClient front;
    const QString arrived = dictateInto(front, begin, end, shotPrefix, whyNothing);
    EXPECT_TRUE(front.waitForKeysUp(kStepMs)) << "a paste key stayed down\n" << front.why().toStdString();
    EXPECT_TRUE(front.isFocused()) << "the Wayland window lost the keyboard";
    return arrived;
}

// Returns an empty string when the window does not open or the recording fails. The checks are
// non-fatal because ASSERT cannot be used in a function that returns a value.
QString WaylandProgramTest::dictateInto(PasteTarget& front, const std::function<void()>& begin,
                                        const std::function<void()>& end, const QString& shotPrefix,
                                        const std::function<std::string()>& whyNothing)
{
    if (!front.open(kStepMs)) {
        ADD_FAILURE() << front.why().toStdString();
        return {};
    }
    const bool recording =
        m_user.speakWhileRecording(TestSpeech::pcm16(QStringLiteral("hello world")), begin, end,
                                   [&] { shot(shotPrefix + QStringLiteral("-recording")); });
    // Without a recording there is no text to wait for, so the long wait is skipped and the check
    // below fails at once.
    const QString arrived = recording ? front.waitForArrival(kDictationMs) : QString();
    // Where nothing arrives, the X clipboard's text and what the desktop saw tell a clipboard the
    // window cannot read apart from keys that never came.
    EXPECT_FALSE(arrived.isEmpty()) << "nothing arrived in the window; the X clipboard holds \""
                                    << QGuiApplication::clipboard()->text().toStdString() << "\""
                                    << (whyNothing ? whyNothing() : std::string()) << "\n"
                                    << front.why().toStdString() << m_user.log();
    shot(shotPrefix + QStringLiteral("-dictated"));
    return arrived;
}

QString WaylandProgramTest::dictateByCommandLine(const QString& shotPrefix,
                                                 const std::function<std::string()>& whyNothing)
{
    // The results of runAction() can be dropped here, as it records its own failure.
    return dictate([&] { runAction(QStringLiteral("press")); }, [&] { runAction(QStringLiteral("release")); },
                   shotPrefix, whyNothing);
}

QString WaylandProgramTest::dictateByCommandLineInto(PasteTarget& front, const QString& shotPrefix)
{
    return dictateInto(
        front, [&] { runAction(QStringLiteral("press")); }, [&] { runAction(QStringLiteral("release")); },
        shotPrefix);
}

WaylandProgramTest::Window WaylandProgramTest::terminal(const TerminalFront::Terminal& which)
{
    // The window is made only when its turn comes, so the lambda keeps its own copy of the
    // terminal's description. The size is in UTF-8 bytes, not characters: "Привет" is 6 characters
    // but 12 bytes.
    return {which.name, [which]() -> std::unique_ptr<PasteTarget> {
                return std::make_unique<TerminalFront>(which, scriptedText().toUtf8().size());
            }};
}

QStringList WaylandProgramTest::dictateIntoEach(const std::vector<Window>& windows, const QString& shotPrefix)
{
    QStringList missing;
    for (const Window& window : windows) {
        // Each window is destroyed at the end of its round, before the next one opens.
        const std::unique_ptr<PasteTarget> front = window.make();
        if (!front->missing().isEmpty()) {
            missing << front->missing();
            continue;
        }
        // With the prefix "plasma", "native GTK 3" becomes "plasma-native-GTK-3".
        const QString shotName = shotPrefix + u'-' + QString::fromLatin1(window.name).replace(u' ', u'-');
        EXPECT_EQ(dictateByCommandLineInto(*front, shotName), scriptedText()) << window.name;
    }
    // Five windows with one missing leave 4 texts in the history. This holds only if nothing was
    // dictated before the call.
    EXPECT_EQ(m_program.historyTexts().size(), qsizetype(windows.size()) - missing.size());
    return missing;
}

bool WaylandProgramTest::runAction(const QString& action)
{
    QProcess command;
    command.setProcessEnvironment(m_program.environment());
    command.start(QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models"),
                  {QStringLiteral("--dictation=") + action});
    // Waiting this way keeps the event loop running, which a portal played in this process needs
    // to answer the program meanwhile.
    const bool finished = QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, kStepMs);
    if (!finished)
        command.kill();
    EXPECT_TRUE(finished && command.exitCode() == 0)
        << "--dictation=" << action.toStdString() << ": " << command.readAllStandardError().toStdString();
    return finished && command.exitCode() == 0;
}
