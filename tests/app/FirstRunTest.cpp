#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelLocations.h"
#include "tests/support/AccessibleProgram.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/support/XTestKeyboard.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// A new user's first start of the built program with an empty home: the whole first-run flow,
// walked through the widgets the program publishes on the accessibility bus, then a dictation by
// the push-to-talk hotkey.
namespace {

constexpr int kStepMs = 20'000;
constexpr int kDictationMs = 30'000;
const QString kEmail = QStringLiteral("new.user@murlowe.test");
const QString kPassword = QStringLiteral("Quiet-Harbour-42");

// The texts the program shows, in the interface language it picks from the same environment.
class ProgramTexts {
public:
    explicit ProgramTexts(const QStringList& preferredLanguages)
        : m_center(QStringLiteral(":/l10n"), preferredLanguages)
    {
    }
    QString operator()(const char* key) const { return m_center.text(QString::fromLatin1(key)); }

private:
    LocalizationCenter m_center;
};

// Pictures of the screen at the steps, for a person to look at, when MURLOWE_SHOTS_DIR names a folder.
void shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(folder).filePath(name + QStringLiteral(".png"))});
}

class FirstRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
        MURLOWE_REQUIRE(m_keyboard.missing());
        MURLOWE_REQUIRE(VirtualMicrophone::missing());
        MURLOWE_REQUIRE(AccessibleProgram(0).missing());
    }

    // Starts the program the way a user does, its widgets published on the accessibility bus.
    std::unique_ptr<AccessibleProgram> start(RunningProgram& program)
    {
        program.setEnvironmentValue(QString::fromLatin1(AccessibleProgram::kAlwaysOnVariable),
                                    QStringLiteral("1"));
        program.start();
        if (!program.waitForLine(QStringLiteral("Murlowe: started"), kStepMs))
            return nullptr;
        return std::make_unique<AccessibleProgram>(program.process().processId());
    }

    // Welcome, then a new account by e-mail; ends once the model preparation shows.
    void signUpByEmail(AccessibleProgram& ui, const ProgramTexts& text, const QString& shotPrefix)
    {
        ASSERT_TRUE(ui.waitForName(text("onboarding.welcome.title"), kStepMs));
        shot(shotPrefix + QStringLiteral("-1-welcome"));
        ASSERT_TRUE(ui.press(text("onboarding.welcome.cta"), kStepMs));
        ASSERT_TRUE(ui.press(text("auth.tab.register"), kStepMs));
        ASSERT_TRUE(ui.press(text("auth.provider.email.register"), kStepMs));
        // The e-mail field, then the password field.
        ASSERT_TRUE(ui.type(QStringLiteral("text"), 0, kEmail, kStepMs)) << ui.describe().toStdString();
        ASSERT_TRUE(ui.type(QStringLiteral("text"), 1, kPassword, kStepMs)) << ui.describe().toStdString();
        shot(shotPrefix + QStringLiteral("-2-sign-up"));
        ASSERT_TRUE(ui.press(text("auth.action.register"), kStepMs)) << ui.describe().toStdString();
        ASSERT_TRUE(ui.waitForName(text("bootstrap.title"), kStepMs));
    }

    // Permissions and the hotkey; ends once the program armed the hotkeys for a signed-in user.
    void finishFlow(RunningProgram& program, AccessibleProgram& ui, const ProgramTexts& text,
                    const QString& shotPrefix)
    {
        ASSERT_TRUE(ui.waitForName(text("perm.title"), kStepMs)) << program.lines().join('\n').toStdString();
        shot(shotPrefix + QStringLiteral("-4-permissions"));
        // Under tools/test-env the sound server, XTEST and XInput2 are all there.
        ASSERT_TRUE(ui.press(text("common.continue"), kStepMs)) << "a permission is missing";
        ASSERT_TRUE(ui.waitForName(text("onboarding.hotkey.title"), kStepMs));
        shot(shotPrefix + QStringLiteral("-5-hotkey"));
        ASSERT_TRUE(ui.press(text("common.continue"), kStepMs));
        ASSERT_TRUE(program.waitForLine(
            QStringLiteral("configureGlobalHotkey onboarded=true enabled=true signedIn=true"), kStepMs))
            << program.lines().join('\n').toStdString();
        ASSERT_TRUE(program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStepMs))
            << program.lines().join('\n').toStdString();
    }

    // With a text field of another application in front: holds the push-to-talk keys, speaks once
    // the indicator shows the recording, lets go, and waits for the text to be pasted there.
    void dictateByHotkey(RunningProgram& program, const QString& shotPrefix)
    {
        QLineEdit front;
        front.resize(480, 40);
        front.show();
        front.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
        front.setFocus();

        VirtualMicrophone microphone;
        m_keyboard.press("Alt_L");
        m_keyboard.press("Super_L");
        const bool recording = QTest::qWaitFor(
            [&] { return program.overlayLog().contains(QStringLiteral("show recording")); }, kStepMs);
        if (recording) {
            microphone.speak(TestSpeech::pcm16(QStringLiteral("hello world")));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, kDictationMs));
        }
        m_keyboard.release("Super_L");
        m_keyboard.release("Alt_L");
        ASSERT_TRUE(recording) << program.overlayLog().toStdString()
                               << program.lines().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !front.text().isEmpty(); }, kDictationMs))
            << "nothing was pasted\n"
            << program.lines().join('\n').toStdString();
        front.repaint();
        shot(shotPrefix + QStringLiteral("-6-dictated"));
        const QString spoken = QString::fromLatin1(TinyWhisperModel::kScriptedText).trimmed();
        EXPECT_EQ(front.text(), spoken);
        EXPECT_EQ(program.historyTexts(), QStringList{spoken});
    }

    XTestKeyboard m_keyboard;
};

// Started as the README says, with nothing configured: no account service, so the account lives
// on this computer. The recognition model is already in place, so preparing it only warms it up.
TEST_F(FirstRunTest, NewUserSignsUpByEmailWithoutAServiceAndDictates)
{
    RunningProgram program;
    const ModelLocations models(program.dataDirectory());
    QDir().mkpath(QFileInfo(models.whisperCppFile()).path());
    ASSERT_TRUE(
        QFile::copy(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted), models.whisperCppFile()));
    const ProgramTexts text(LocalizationCenter::systemPreferredLanguages());

    const std::unique_ptr<AccessibleProgram> ui = start(program);
    ASSERT_TRUE(ui) << program.lines().join('\n').toStdString();
    EXPECT_TRUE(program.waitForLine(QStringLiteral("no account service configured"), 0));
    ASSERT_NO_FATAL_FAILURE(signUpByEmail(*ui, text, QStringLiteral("local")));
    ASSERT_NO_FATAL_FAILURE(finishFlow(program, *ui, text, QStringLiteral("local")));
    // No link was sent anywhere, so the home screen asks for no confirmation.
    ASSERT_TRUE(ui->waitForName(text("status.active"), kStepMs)) << ui->describe().toStdString();
    EXPECT_FALSE(ui->waitForName(text("email_confirmation.resend"), 0)) << ui->describe().toStdString();
    ASSERT_NO_FATAL_FAILURE(dictateByHotkey(program, QStringLiteral("local")));
}

// A test build of the same program that differs only in where its models come from: a server on
// loopback with a generated model, sent slowly enough for the progress to show.
TEST_F(FirstRunTest, EmptyHomeDownloadsTheModelWithProgressAndEndsWithAWorkingHotkey)
{
    QFile model(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    LoopbackFileServer server;
    LoopbackFileServer::Response response;
    response.body = model.readAll();
    response.trickleMs = 250;
    server.serve(ModelDownloader::whisperCppModelKey, response);

    RunningProgram program(QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models"));
    program.setEnvironmentValue(QStringLiteral("MURLOWE_TEST_MODEL_SERVER"), server.baseUrl().toString());
    program.setEnvironmentValue(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    const ProgramTexts text({QStringLiteral("en")});

    const std::unique_ptr<AccessibleProgram> ui = start(program);
    ASSERT_TRUE(ui) << program.lines().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(signUpByEmail(*ui, text, QStringLiteral("loopback")));

    // The bar follows the bytes as they arrive, then the flow moves on by itself.
    QList<double> fractions;
    bool shotTaken = false;
    const bool movedOn = QTest::qWaitFor(
        [&] {
            for (const AccessibleProgram::Node& node : ui->shownNodes()) {
                if (node.name == text("perm.title"))
                    return true;
                if (node.role != QStringLiteral("progress bar"))
                    continue;
                const std::optional<double> value = ui->value(node);
                if (value && *value > 20 && *value < 1000 && !fractions.contains(*value)) {
                    fractions.append(*value);
                    if (!std::exchange(shotTaken, true))
                        shot(QStringLiteral("loopback-3-download"));
                }
            }
            return false;
        },
        kStepMs);
    ASSERT_TRUE(movedOn) << program.lines().join('\n').toStdString();
    EXPECT_GE(fractions.size(), 2) << "no progress between the start and the end of the download";
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(server.requestCount(ModelDownloader::whisperCppModelKey), 1);
    QFile installed(ModelLocations(program.dataDirectory()).whisperCppFile());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), response.body);

    ASSERT_NO_FATAL_FAILURE(finishFlow(program, *ui, text, QStringLiteral("loopback")));
    ASSERT_NO_FATAL_FAILURE(dictateByHotkey(program, QStringLiteral("loopback")));
}

} // namespace
