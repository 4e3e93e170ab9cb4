#include "Murlowe/platform/InstanceChannel.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // Without a display Qt would abort with a list of platform plugins; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QTextStream(stderr)
            << "murlowe: no graphical session (DISPLAY is not set); start it from your desktop.\n";
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murlowe"));
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
    // A second launch (the browser's sign-in callback, or a plain reopen) hands its arguments to
    // the instance that runs already and ends.
    if (InstanceChannel::handOver(QApplication::arguments().mid(1)))
        return 0;
    QTextStream(stdout) << "Murlowe " << MURLOWE_VERSION_TEXT
                        << ": the application shell is not built yet.\n";
    return 0;
}
