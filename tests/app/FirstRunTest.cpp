#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

// A new user's first start of the built program with an empty home: the whole first-run flow,
// walked through the widgets the program publishes on the accessibility bus, then a dictation by
// the push-to-talk hotkey.
namespace {

constexpr int kStepMs = ProgramUser::kStepMs;
const QString kEmail = QStringLiteral("new.user@murlowe.test");
const QString kPassword = QStringLiteral("Quiet-Harbour-42");

QString scriptedText()
{
    return QString::fromLatin1(TinyWhisperModel::kScriptedText).trimmed();
}

// Started as the README says, with nothing configured: no account service, so the account lives
// on this computer. The recognition model is already in place, so preparing it only warms it up.
TEST(FirstRunTest, NewUserSignsUpByEmailWithoutAServiceAndDictates)
{
    RunningProgram program;
    const ProgramTexts text(LocalizationCenter::systemPreferredLanguages());
    ProgramUser user(program, text);
    MURLOWE_REQUIRE(user.missing());
    const ModelLocations models(program.dataDirectory());
    ASSERT_TRUE(TinyWhisperModel::install(models.whisperCppFile()));

    ASSERT_TRUE(user.start()) << user.log();
    EXPECT_TRUE(program.waitForLine(QStringLiteral("no account service configured"), 0));
    ASSERT_NO_FATAL_FAILURE(user.signUpByEmail(kEmail, kPassword, QStringLiteral("local")));
    ASSERT_NO_FATAL_FAILURE(user.finishFlow(QStringLiteral("local")));
    // No link was sent anywhere, so the home screen asks for no confirmation.
    ASSERT_TRUE(user.ui().waitForName(text("status.active"), kStepMs)) << user.ui().describe().toStdString();
    EXPECT_FALSE(user.ui().waitForName(text("email_confirmation.resend"), 0))
        << user.ui().describe().toStdString();
    EXPECT_EQ(user.dictateByHotkey(QStringLiteral("hello world"), QStringLiteral("local")), scriptedText());
    EXPECT_EQ(program.historyTexts(), QStringList{scriptedText()});
}

// A test build of the same program that differs only in where its models come from: a server on
// loopback with a generated model, sent slowly enough for the progress to show.
TEST(FirstRunTest, EmptyHomeDownloadsTheModelWithProgressAndEndsWithAWorkingHotkey)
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
    ProgramUser user(program, text);
    MURLOWE_REQUIRE(user.missing());

    ASSERT_TRUE(user.start()) << user.log();
    // Another address: the keyring of the test session keeps the first case's password for its own.
    ASSERT_NO_FATAL_FAILURE(user.signUpByEmail(QStringLiteral("loopback.user@murlowe.test"), kPassword,
                                               QStringLiteral("loopback")));

    // The bar follows the bytes as they arrive, then the flow moves on by itself.
    QList<double> fractions;
    bool shotTaken = false;
    const bool movedOn = QTest::qWaitFor(
        [&] {
            for (const AccessibleProgram::Node& node : user.ui().shownNodes()) {
                if (node.name == text("perm.title"))
                    return true;
                if (node.role != QStringLiteral("progress bar"))
                    continue;
                const std::optional<double> value = user.ui().value(node);
                if (value && *value > 20 && *value < 1000 && !fractions.contains(*value)) {
                    fractions.append(*value);
                    if (!std::exchange(shotTaken, true))
                        ProgramUser::shot(QStringLiteral("loopback-3-download"));
                }
            }
            return false;
        },
        kStepMs);
    ASSERT_TRUE(movedOn) << user.log();
    EXPECT_GE(fractions.size(), 2) << "no progress between the start and the end of the download";
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(server.requestCount(ModelDownloader::whisperCppModelKey), 1);
    QFile installed(ModelLocations(program.dataDirectory()).whisperCppFile());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), response.body);

    ASSERT_NO_FATAL_FAILURE(user.finishFlow(QStringLiteral("loopback")));
    EXPECT_EQ(user.dictateByHotkey(QStringLiteral("hello world"), QStringLiteral("loopback")),
              scriptedText());
    EXPECT_EQ(program.historyTexts(), QStringList{scriptedText()});
}

} // namespace
