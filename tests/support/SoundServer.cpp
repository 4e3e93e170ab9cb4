#include "tests/support/SoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace SoundServer {
namespace {

constexpr int kAnswerMs = 20'000;

QDir folder()
{
    return QDir(qEnvironmentVariable("MURLOWE_TEST_SOUND_SERVER"));
}

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool answers()
{
    return !pactl({QStringLiteral("info")}).isEmpty();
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
    return server > 0 && ::kill(server, SIGKILL) == 0 &&
           QTest::qWaitFor([] { return !answers(); }, kAnswerMs);
}

bool bringBack()
{
    if (!folder().remove(QStringLiteral("down")))
        return false;
    return QTest::qWaitFor(
        [] {
            return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                .contains(QLatin1String("murlowe_virtual_mic"));
        },
        kAnswerMs);
}

} // namespace SoundServer
