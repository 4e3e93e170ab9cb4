/*
 * Tells tests what their surroundings offer, from environment variables and from the running
 * QGuiApplication.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>

namespace TestEnvironment {

QString fixtureCache()
{
    QString path = qEnvironmentVariable("MURLOWE_TEST_CACHE");
    // An empty variable counts as unset, and mkpath() leaves a folder that already exists as it
    // is.
    if (path.isEmpty())
        path = QStringLiteral(MURLOWE_BINARY_DIR "/test-fixtures");
    QDir().mkpath(path);
    return path;
}

QString missingDisplay()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return QStringLiteral("needs the X server of tools/test-env (running on '%1')")
            .arg(QGuiApplication::platformName());
    return {};
}

QString microphonePipe()
{
    return qEnvironmentVariable("MURLOWE_TEST_MIC_PIPE");
}

} // namespace TestEnvironment
