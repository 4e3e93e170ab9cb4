#include "Murlowe/app/Program.h"

#include "Murlowe/app/AppServices.h"
#include "Murlowe/app/DictationCommand.h"
#include "Murlowe/app/DisplayPlatform.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/ui/ControlStyle.h"
#include "Murlowe/update/UserInstallation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <vector>

namespace {

// How long a relaunched program waits for the one it replaces to quit.
constexpr int kRelaunchWaitMs = 10'000;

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
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A desktop's key binding: the word goes to the running instance, fast and without a display.
    if (DictationCommand::isAsked(arguments)) {
        QCoreApplication application(argc, argv);
        QTextStream errors(stderr);
        return DictationCommand::send(arguments, InstanceChannel::defaultSocketPath(), errors);
    }
    if (argc == 2 && qstrcmp(argv[1], "--install") == 0)
        return installForThisUser(argc, argv, configuration.updates.currentBuild);
    // Without a display Qt would abort with a list of platform plugins; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QTextStream(stderr)
            << "murlowe: no graphical session (DISPLAY is not set); start it from your desktop.\n";
        return 1;
    }
    // The platform is asked for on the command line Qt reads, so programs started from here (the
    // desktop's settings, a browser) keep choosing their own.
    const DisplayPlatform::Session session = DisplayPlatform::current(arguments);
    QByteArray platform = DisplayPlatform::preferred(session).toLatin1();
    QByteArray platformFlag("-platform");
    std::vector<char*> qtArguments(argv, argv + argc);
    if (!platform.isEmpty())
        qtArguments.insert(qtArguments.begin() + 1, {platformFlag.data(), platform.data()});
    int qtArgumentCount = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtArgumentCount, qtArguments.data());
    QApplication::setApplicationName(QStringLiteral("Murlowe"));
    QApplication::setApplicationVersion(QStringLiteral(MURLOWE_VERSION_TEXT));
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
    // A second launch (the browser's sign-in callback, or a plain reopen) hands its arguments to
    // the instance that runs already and ends.
    const bool relaunched = QApplication::arguments().contains(QStringLiteral("--relaunch"));
    if (!relaunched && InstanceChannel::handOver(QApplication::arguments().mid(1)))
        return 0;
    SystemLog::write(DisplayPlatform::logLine(QGuiApplication::platformName(), session));
    ControlStyle::useLightAppearance();

    configuration.arguments = QApplication::arguments();
    AppServices services(std::move(configuration));
    if (!services.claimInstance(relaunched ? kRelaunchWaitMs : 0)) {
        QTextStream(stderr) << "murlowe: another Murlowe is starting; try again in a moment.\n";
        return 1;
    }
    services.launch();
    return QApplication::exec();
}
