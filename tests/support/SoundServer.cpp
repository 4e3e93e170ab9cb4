/*
 * Steers a sound server through marker files in the folder that MURLOWE_TEST_SOUND_SERVER names,
 * and asks pactl what the server does. The file down holds it off, and bare makes it return
 * without the microphone. A marker has to be in place before the step that lets the server react
 * to it; the calls then poll until pactl shows the wanted state.
 */
#include "tests/support/SoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <optional>

namespace SoundServer {
namespace {

constexpr int kAnswerMs = 20'000;

QDir folder()
{
    return QDir(qEnvironmentVariable("MURLOWE_TEST_SOUND_SERVER"));
}

// What pactl printed; nothing when it failed.
std::optional<QString> pactlRun(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    // Empty output still counts as success, which loadMicrophone() needs because
    // set-default-source prints nothing.
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pactl(const QStringList& arguments)
{
    return pactlRun(arguments).value_or(QString());
}

bool answers()
{
    return !pactl({QStringLiteral("info")}).isEmpty();
}

bool hasMicrophone()
{
    return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
        .contains(QLatin1String("murlowe_virtual_mic"));
}

} // namespace

QString missing()
{
    if (qEnvironmentVariableIsEmpty("MURLOWE_TEST_SOUND_SERVER") || !folder().exists(QStringLiteral("pid")))
        return QStringLiteral("needs the sound server of tools/test-env");
    return {};
}

bool kill()
{
    QFile down(folder().filePath(QStringLiteral("down")));
    QFile pidFile(folder().filePath(QStringLiteral("pid")));
    if (!down.open(QIODevice::WriteOnly) || !pidFile.open(QIODevice::ReadOnly))
        return false;
    const pid_t server = pid_t(pidFile.readAll().trimmed().toLongLong());
    // Text that is not a number reads as 0, and signalling pid 0 would hit this process's whole
    // group, hence the test for a positive pid.
    return server > 0 && ::kill(server, SIGKILL) == 0 &&
           QTest::qWaitFor([] { return !answers(); }, kAnswerMs);
}

bool bringBack()
{
    // bare goes first, or the server could start again without its microphone; the result is
    // ignored because the file may not exist.
    folder().remove(QStringLiteral("bare"));
    return folder().remove(QStringLiteral("down")) && QTest::qWaitFor(&hasMicrophone, kAnswerMs);
}

bool bringBackWithoutMicrophone()
{
    QFile bare(folder().filePath(QStringLiteral("bare")));
    return bare.open(QIODevice::WriteOnly) && folder().remove(QStringLiteral("down")) &&
           QTest::qWaitFor(&answers, kAnswerMs) && !hasMicrophone();
}

bool loadMicrophone()
{
    QFile module(folder().filePath(QStringLiteral("microphone")));
    if (!module.open(QIODevice::ReadOnly))
        return false;
    // simplified() drops the final newline and joins runs of blanks, so the split yields no empty
    // arguments.
    const QStringList arguments = QString::fromUtf8(module.readAll()).simplified().split(u' ');
    return pactlRun(QStringList{QStringLiteral("load-module")} + arguments) &&
           QTest::qWaitFor(&hasMicrophone, kAnswerMs) &&
           pactlRun({QStringLiteral("set-default-source"), QStringLiteral("murlowe_virtual_mic")});
}

} // namespace SoundServer
