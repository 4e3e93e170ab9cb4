#include "Murlowe/app/Program.h"

#include "Murlowe/app/AppServices.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "Murlowe/platform/ProcessExit.h"
#include "Murlowe/platform/QuitSignals.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/shell/DictationCommand.h"
#include "Murlowe/shell/DisplayPlatform.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/ui/ControlStyle.h"
#include "Murlowe/update/UserInstallation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <functional>
#include <vector>

namespace {

// "murlowe --install" from an unpacked release and "murlowe --uninstall": no display, no instance,
// just the files. `failed` words the failure for the terminal.
using InstallStep = std::optional<QString> (UserInstallation::*)(QTextStream&) const;
int changeThisUsersInstall(int argc, char* argv[], qint64 build, InstallStep step,
                           const std::function<QString(const QString&)>& failed)
{
    QCoreApplication application(argc, argv);
    QTextStream report(stdout);
    if (const std::optional<QString> failure =
            (UserInstallation(UserInstallation::forThisUser(build)).*step)(report)) {
        QTextStream(stderr) << failed(*failure) << '\n';
        return 1;
    }
    return 0;
}

// How long a relaunched program waits for the one it replaces to quit; one that does not (hung while
// quitting, or a number from outside) then keeps the instance, and this start says so and ends.
constexpr int kRelaunchWaitMs = 10'000;

// The run this one replaces: the one named, or (a relaunch from an older build) whoever still holds
// the instance channel.
void waitForPredecessor(const LaunchArguments& launch)
{
    if (const std::optional<qint64> predecessor = launch.relaunchAfter())
        ProcessExit::waitFor(*predecessor, kRelaunchWaitMs);
    else if (launch.isRelaunch())
        if (const std::optional<qint64> holder = InstanceChannel::holder())
            ProcessExit::waitFor(*holder, kRelaunchWaitMs);
}

} // namespace

int runProgram(int argc, char* argv[], AppConfiguration configuration)
{
    // Before the first line: a relaunch writes to the output its predecessor was started with.
    SystemLog::outliveItsReader();
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.append(QString::fromLocal8Bit(argv[i]));
    const QStringList arguments = commandLine.mid(1);
    const LaunchArguments launch(commandLine);
    // Before anything acts on it: a value taken from the next option would mean something else.
    if (launch.isMistaken()) {
        QCoreApplication application(argc, argv);
        QTextStream(stderr) << launch.usageError();
        return 2;
    }
    // As every command does: answer and end, with no display and no instance.
    if (launch.asksForHelp() || launch.asksForVersion()) {
        QCoreApplication application(argc, argv);
        // --install works only from an unpacked release, never from the package manager's copy.
        const bool installable = UserInstallation::isUnpackedRelease(QCoreApplication::applicationFilePath());
        QTextStream(stdout) << (launch.asksForHelp() ? LaunchArguments::helpText(installable)
                                                     : QStringLiteral("murlowe " MURLOWE_VERSION_TEXT "\n"));
        return 0;
    }
    // A desktop's key binding: the word goes to the running instance, fast and without a display.
    if (DictationCommand::isAsked(arguments)) {
        QCoreApplication application(argc, argv);
        QTextStream errors(stderr);
        return DictationCommand::send(arguments, InstanceChannel::defaultSocketPath(), errors);
    }
    if (argc == 2 && qstrcmp(argv[1], "--install") == 0)
        return changeThisUsersInstall(
            argc, argv, configuration.updates.currentBuild, &UserInstallation::run,
            [](const QString& why) { return L(QStringLiteral("install.failed"), why); });
    if (argc == 2 && qstrcmp(argv[1], "--uninstall") == 0)
        return changeThisUsersInstall(
            argc, argv, configuration.updates.currentBuild, &UserInstallation::uninstall,
            [](const QString& why) { return L(QStringLiteral("uninstall.failed"), why); });
    // A relaunch begins once the run it replaces has ended, so two never run side by side.
    waitForPredecessor(launch);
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
    if (!launch.isRelaunch() && InstanceChannel::handOver(QApplication::arguments().mid(1)))
        return 0;
    // The claim comes before any service is built: a start that is to end builds nothing (no portal
    // session, no engine) that the running instance owns.
    auto channel = std::make_shared<InstanceChannel>();
    if (!channel->listen()) {
        QTextStream(stderr) << "murlowe: another Murlowe is starting; try again in a moment.\n";
        return 1;
    }
    // Before the services are built: a signal while they are built waits for the loop to quit it, and
    // one while they are torn down does not cut that short.
    const QuitSignals quitSignals(&QCoreApplication::quit);
    SystemLog::write(DisplayPlatform::logLine(QGuiApplication::platformName(), session));
    ControlStyle::useLightAppearance();

    configuration.arguments = launch;
    configuration.instance = std::move(channel);
    AppServices services(std::move(configuration));
    services.launch();
    return QApplication::exec();
}
