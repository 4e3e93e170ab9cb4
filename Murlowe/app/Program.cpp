#include "Murlowe/app/Program.h"

#include "Murlowe/app/AppServices.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/update/UserInstallation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>

namespace {

// How long a relaunched program waits for the one it replaces to quit.
constexpr int kRelaunchWaitMs = 10'000;

// The app is drawn light whatever the desktop's colour scheme.
void useLightAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// "murlowe --install" from an unpacked release: no display, no instance, just the files.
int installForThisUser(int argc, char* argv[], qint64 build)
{
    QCoreApplication application(argc, argv);
    QTextStream report(stdout);
    if (const std::optional<QString> failure =
            UserInstallation(UserInstallation::forThisUser(build)).run(report)) {
        QTextStream(stderr) << "murlowe: not installed: " << *failure << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int runProgram(int argc, char* argv[], AppConfiguration configuration)
{
    if (argc == 2 && qstrcmp(argv[1], "--install") == 0)
        return installForThisUser(argc, argv, configuration.updates.currentBuild);
    // Without a display Qt would abort with a list of platform plugins; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QTextStream(stderr)
            << "murlowe: no graphical session (DISPLAY is not set); start it from your desktop.\n";
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murlowe"));
    QApplication::setApplicationVersion(QStringLiteral(MURLOWE_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
    // A second launch (the browser's sign-in callback, or a plain reopen) hands its arguments to
    // the instance that runs already and ends.
    const bool relaunched = QApplication::arguments().contains(QStringLiteral("--relaunch"));
    if (!relaunched && InstanceChannel::handOver(QApplication::arguments().mid(1)))
        return 0;
    useLightAppearance();

    configuration.arguments = QApplication::arguments();
    AppServices services(std::move(configuration));
    if (!services.claimInstance(relaunched ? kRelaunchWaitMs : 0)) {
        QTextStream(stderr) << "murlowe: another Murlowe is starting; try again in a moment.\n";
        return 1;
    }
    services.launch();
    return QApplication::exec();
}
