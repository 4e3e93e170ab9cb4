#include "Murlowe/platform/LaunchPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace LaunchPath {

QString ofRunningProgram()
{
    // An AppImage runs from a temporary mount; the image itself is what the desktop must start.
    if (qEnvironmentVariableIsSet("APPIMAGE"))
        return qEnvironmentVariable("APPIMAGE");
    return forExecutable(QCoreApplication::applicationFilePath());
}

QString forExecutable(const QString& executable)
{
    const QStringList parts = QDir::cleanPath(executable).split(u'/');
    // The "versions" nearest the program, so one higher up the path does not count.
    for (qsizetype i = parts.size() - 2; i >= 2; --i) {
        if (parts[i - 1] != QLatin1String("versions"))
            continue;
        const QString root = parts.mid(0, i - 1).join(u'/');
        if (!root.isEmpty() && QFileInfo(root + QStringLiteral("/current")).isSymLink())
            return root + QStringLiteral("/current/") + parts.mid(i + 1).join(u'/');
        break;
    }
    return executable;
}

} // namespace LaunchPath
