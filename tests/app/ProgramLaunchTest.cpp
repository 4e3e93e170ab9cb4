#include "Murlowe/account/User.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/platform/Autostart.h"
#include "Murlowe/platform/DesktopIntegration.h"
#include "Murlowe/platform/InstanceChannel.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyWhisperModel.h"
#include "tests/support/TrayHost.h"
#include "tests/support/VirtualMicrophone.h"
#include "tests/support/XTestKeyboard.h"
#include "tests/update/FakeNotificationServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 20'000;
constexpr int kDictationMs = 60'000;

// Runs a helper program to its end and gives what it printed.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10'000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// How many top-level windows with exactly that title are mapped on the display.
int shownWindowCount(const QString& title)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QLatin1Char('^') + title + QLatin1Char('$')})
        .trimmed()
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .size();
}

bool windowShown(const QString& title)
{
    return shownWindowCount(title) > 0;
}

// How many top-level windows of process `pid` are mapped on the display.
qsizetype shownWindowsOf(qint64 pid)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--pid"), QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .size();
}

QString missingTools()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed (tools/bootstrap installs it)");
    return {};
}

// What the sanitizers reported in the program's output, if it was built with them.
QStringList sanitizerFindings(const QStringList& lines)
{
    QStringList findings;
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("ERROR: AddressSanitizer")) ||
            line.contains(QLatin1String("runtime error:")))
            findings.append(line);
    }
    return findings;
}

// The preview window's quit row: the last one, 12 pixels above the bottom edge.
void clickQuitRow()
{
    const QString id =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), QStringLiteral("^Menu Bar Preview$")})
            .trimmed()
            .section(QLatin1Char('\n'), 0, 0);
    const QString geometry =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    int width = 0;
    int height = 0;
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("WIDTH=")))
            width = line.mid(6).toInt();
        if (line.startsWith(QStringLiteral("HEIGHT=")))
            height = line.mid(7).toInt();
    }
    ASSERT_EQ(width, 296);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(40),
         QString::number(height - 12 - 10), QStringLiteral("click"), QStringLiteral("1")});
}

// The processes a relaunch started in `program`'s home: they were started detached, so only their
// home tells them apart.
QList<qint64> successors(const RunningProgram& program)
{
    const QByteArray home =
        "XDG_CONFIG_HOME=" + QFile::encodeName(QFileInfo(program.configDirectory()).path());
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const qint64 pid = entry.toLongLong(&isProcess);
        if (!isProcess || pid == QCoreApplication::applicationPid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(home))
            found.append(pid);
    }
    return found;
}

// Ends the program a relaunch started in `program`'s home, if it still runs.
void endSuccessor(const RunningProgram& program)
{
    for (const qint64 pid : successors(program))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// The arguments a process was started with, its program left out.
QStringList argumentsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0').mid(1))
        if (!argument.isEmpty())
            arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

enum class Sounds { off, on };

// Writes what a previous run of the program would have left: settings, onboarding done, the last
// build seen, a signed-in profile and the recognition model.
void seedFinishedSetUp(RunningProgram& program, Sounds sounds = Sounds::off)
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString data = QFileInfo(program.dataDirectory()).path();
    qputenv("XDG_DATA_HOME", data.toUtf8());
    ConfigData config;
    config.speechLanguage = QStringLiteral("en");
    config.playSound = sounds == Sounds::on;
    ConfigStore::save(config);
    User user;
    user.displayName = QStringLiteral("Launch Test");
    user.email = QStringLiteral("launch@murlowe.test");
    user.memberSince = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
    UserStore::save(user);
    const ModelLocations models(program.dataDirectory());
    QFile::copy(TinyWhisperModel::path(TinyWhisperModel::Speech::Scripted), models.whisperCppFile());
    qputenv("XDG_DATA_HOME", oldData);

    UserDefaults defaults(program.configDirectory() + QStringLiteral("/defaults.ini"));
    defaults.setValue(QStringLiteral("hasFinishedOnboarding"), true);
    defaults.setValue(QStringLiteral("app.lastLaunchedBuild"), QStringLiteral("1"));
}

// The name process lists show for `pid`.
QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// Starts the program on a finished set-up and waits until its hotkeys are armed.
void startArmed(RunningProgram& program)
{
    seedFinishedSetUp(program);
    program.start();
    ASSERT_TRUE(program.waitForLine(
        QStringLiteral("configureGlobalHotkey onboarded=true enabled=true signedIn=true"), kStartMs))
        << program.lines().join('\n').toStdString();
}

TEST(ProgramLaunchTest, WithoutATrayTheMainWindowIsTheWayInAndASecondLaunchReopensIt)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(missingTools());
    RunningProgram program;
    program.start();
    ASSERT_TRUE(program.waitForLine(QStringLiteral("no system tray"), kStartMs))
        << program.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return windowShown(QStringLiteral("Murlowe")); }, kStartMs));
    // It restarted itself to set how the engines wait; process lists still know it by its name.
    EXPECT_EQ(processName(program.process().processId()), QStringLiteral("murlowe"));

    // A second launch hands over and ends; the running program brings its one window forward.
    EXPECT_EQ(program.launchAgain({}), 0);
    EXPECT_EQ(program.launchAgain({}), 0);
    EXPECT_TRUE(program.waitForLine(QStringLiteral("Murlowe: reopened"), kStartMs));
    EXPECT_EQ(shownWindowCount(QStringLiteral("Murlowe")), 1);
    EXPECT_EQ(program.process().state(), QProcess::Running);

    program.process().terminate();
    ASSERT_TRUE(program.waitForExit(kStartMs));
}

TEST(ProgramLaunchTest, PreviewWindowQuitsTheProgram)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(missingTools());
    RunningProgram program;
    seedFinishedSetUp(program);
    program.start({QStringLiteral("--menubar-preview")});
    ASSERT_TRUE(QTest::qWaitFor([] { return windowShown(QStringLiteral("Menu Bar Preview")); }, kStartMs))
        << program.lines().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(clickQuitRow());
    ASSERT_TRUE(program.waitForExit(kStartMs)) << "the quit row did not end the program";
    EXPECT_EQ(program.process().exitCode(), 0);
}

// "--section=" is only the default for a window that has no section stored: the one chosen last
// wins, and a launch without the flag goes back to home.
TEST(ProgramLaunchTest, SectionFlagLeavesTheStoredSectionAlone)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    RunningProgram program;
    seedFinishedSetUp(program);
    const QString defaultsPath = program.configDirectory() + QStringLiteral("/defaults.ini");
    const auto storedSection = [&] {
        return UserDefaults(defaultsPath).stringValue(QStringLiteral("ui.selectedSection"));
    };
    UserDefaults(defaultsPath).setValue(QStringLiteral("ui.selectedSection"), QStringLiteral("history"));

    program.start({QStringLiteral("--section=settings")});
    ASSERT_TRUE(program.waitForLine(QStringLiteral("Murlowe: started"), kStartMs))
        << program.lines().join('\n').toStdString();
    EXPECT_EQ(storedSection(), QStringLiteral("history"));
    ASSERT_TRUE(program.stop());

    program.start();
    ASSERT_TRUE(program.waitForLine(QStringLiteral("Murlowe: started"), kStartMs));
    EXPECT_EQ(storedSection(), QStringLiteral("home"));
    ASSERT_TRUE(program.stop());
}

// The user's own files beside the program's may be named like a temporary copy, a dot and six letters
// or digits ("history.json.backup"), even after our tag ("history.json.murlowe-backup"): a start,
// which clears what killed writes left, keeps every one.
TEST(ProgramLaunchTest, AStartKeepsTheUsersFilesNamedLikeTemporaryCopies)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    RunningProgram program;
    seedFinishedSetUp(program);
    const QString data = program.dataDirectory();
    const QString dataHome = QFileInfo(data).path();
    const QString configHome = QFileInfo(program.configDirectory()).path();
    const QStringList files{
        data + QStringLiteral("/history.json"),
        data + QStringLiteral("/glossary.json"),
        data + QStringLiteral("/glossary_outbox.json"),
        data + QStringLiteral("/config.json"),
        data + QStringLiteral("/user.json"),
        program.configDirectory() + QStringLiteral("/defaults.ini"),
        configHome + QStringLiteral("/autostart/murlowe.desktop"),
        dataHome + QStringLiteral("/applications/murlowe.desktop"),
        dataHome + QStringLiteral("/icons/hicolor/512x512/apps/murlowe.png"),
        configHome + QStringLiteral("/mimeapps.list"),
    };
    QStringList planted;
    for (const QString& file : files) {
        QDir().mkpath(QFileInfo(file).path());
        for (const char* suffix :
             {".backup", ".2024q1", ".a1B2c3", ".bak", ".murlowe-backup", ".murlowe-2024q1"}) {
            QFile copy(file + QLatin1String(suffix));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly)) << copy.fileName().toStdString();
            copy.write("the user's own copy");
            planted.append(copy.fileName());
        }
    }

    program.start();
    ASSERT_TRUE(program.waitForLine(QStringLiteral("Murlowe: started"), kStartMs))
        << program.lines().join('\n').toStdString();
    ASSERT_TRUE(program.stop());
    QStringList gone;
    for (const QString& path : planted)
        if (!QFileInfo::exists(path))
            gone.append(QDir(QFileInfo(dataHome).path()).relativeFilePath(path));
    EXPECT_EQ(gone, QStringList());
}

// Runs `murlowe --dictation=…` in `environment`, serving this thread's event loop meanwhile (a channel
// here may be what it talks to). Gives its exit code and what it said on stderr.
std::pair<int, QString> dictationCommand(const QString& action, const QProcessEnvironment& environment)
{
    QProcess command;
    command.setProcessEnvironment(environment);
    command.start(RunningProgram::programPath(), {QStringLiteral("--dictation=") + action});
    if (!command.waitForStarted() ||
        !QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, kStartMs))
        return {-1, QStringLiteral("did not end")};
    return {command.exitCode(), QString::fromUtf8(command.readAllStandardError())};
}

// A throwaway user's home for the commands that need no display: HOME there, the XDG folders its
// defaults, and no display.
QProcessEnvironment homeWithoutDisplay(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Runs `program argument` to its end: its exit code and all it printed.
std::pair<int, QString> runToItsEnd(const QProcessEnvironment& environment, const QString& program,
                                    const QString& argument)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {argument});
    const bool ended = process.waitForFinished(kStartMs);
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// The way out of a portable install needs no display: the installation in the user's home goes,
// with the start at login of its first start, and the user's data stays. The help lists it.
TEST(ProgramLaunchTest, UninstallTakesThePortableInstallAwayAndKeepsTheUsersData)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString root = home.filePath(QStringLiteral(".local/lib/murlowe"));
    const QString started = root + QStringLiteral("/current/bin/murlowe");
    const auto place = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    place(root + QStringLiteral("/versions/7/bin/murlowe"), "#!/bin/sh\n");
    QFile::setPermissions(root + QStringLiteral("/versions/7/bin/murlowe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/versions/7"), root + QStringLiteral("/current")));
    QDir().mkpath(home.filePath(QStringLiteral(".local/bin")));
    ASSERT_TRUE(QFile::link(started, home.filePath(QStringLiteral(".local/bin/murlowe"))));
    const QString autostart = home.filePath(QStringLiteral(".config/autostart/murlowe.desktop"));
    ASSERT_TRUE(XdgAutostart(autostart, started).registerItem(nullptr));
    const QString history = home.filePath(QStringLiteral(".local/share/Murlowe/history.json"));
    place(history, "[]");

    const QProcessEnvironment environment = homeWithoutDisplay(home.path());
    const auto murlowe = [&](const QString& argument) {
        return runToItsEnd(environment, RunningProgram::programPath(), argument);
    };
    const auto [code, said] = murlowe(QStringLiteral("--uninstall"));
    EXPECT_EQ(code, 0) << said.toStdString();
    for (const QString& gone : {root, home.filePath(QStringLiteral(".local/bin/murlowe")), autostart})
        EXPECT_FALSE(QFileInfo(gone).exists() || QFileInfo(gone).isSymLink()) << gone.toStdString();
    EXPECT_TRUE(QFileInfo::exists(history));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".local/bin"))));
    EXPECT_TRUE(murlowe(QStringLiteral("--help")).second.contains(QStringLiteral("--uninstall")));
}

// The menu entry is Murlowe's only while it is as Murlowe wrote it. The built program, installed from
// a release's folder for a throwaway user: its entry and icon go at --uninstall and are named; changed
// in a menu editor, the entry stays at the next --install and at --uninstall, with its icon, and both
// are named. The package's copy offers no --install, and its login entry reads as Murlowe's.
TEST(ProgramLaunchTest, TheMenuEntryIsMurlowesOnlyWhileItIsAsWritten)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto copyProgram = [&](const QString& relative) {
        const QString copy = home.filePath(relative);
        QDir().mkpath(QFileInfo(copy).path());
        EXPECT_TRUE(QFile::copy(RunningProgram::programPath(), copy)) << copy.toStdString();
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return copy;
    };
    const QString unpacked = copyProgram(QStringLiteral("Downloads/murlowe-9/bin/murlowe"));
    const QString packaged = copyProgram(QStringLiteral("usr/lib/murlowe/murlowe"));
    QProcessEnvironment environment = homeWithoutDisplay(home.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    const auto run = [&](const QString& program, const QString& argument) {
        return runToItsEnd(environment, program, argument);
    };
    const auto readAll = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString entry = home.filePath(QStringLiteral(".local/share/applications/murlowe.desktop"));
    const QString icon = home.filePath(QStringLiteral(".local/share/icons/hicolor/512x512/apps/murlowe.png"));
    const QString autostart = home.filePath(QStringLiteral(".config/autostart/murlowe.desktop"));

    const QRegularExpression offersInstall(QStringLiteral("^\\s+--install\\s"),
                                           QRegularExpression::MultilineOption);
    EXPECT_TRUE(run(unpacked, QStringLiteral("--help")).second.contains(offersInstall));
    EXPECT_FALSE(run(packaged, QStringLiteral("--help")).second.contains(offersInstall));

    auto [code, said] = run(unpacked, QStringLiteral("--install"));
    ASSERT_EQ(code, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("in the applications menu as Murlowe\n"))) << said.toStdString();
    ASSERT_TRUE(QFileInfo::exists(entry) && QFileInfo::exists(icon));
    std::tie(code, said) = run(unpacked, QStringLiteral("--uninstall"));
    EXPECT_EQ(code, 0) << said.toStdString();
    for (const QString& path : {entry, icon}) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("removed ") + path + u'\n')) << said.toStdString();
    }

    ASSERT_EQ(run(unpacked, QStringLiteral("--install")).first, 0);
    const QByteArray edited = readAll(entry).replace("Name=Murlowe", "Name=Dictation");
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited);
    }
    std::tie(code, said) = run(unpacked, QStringLiteral("--install"));
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_EQ(readAll(entry), edited);
    EXPECT_TRUE(
        said.contains(QStringLiteral("the applications menu keeps your changed entry as it is: ") + entry))
        << said.toStdString();

    // The package's program started once, so its login entry is there.
    ASSERT_TRUE(XdgAutostart(autostart, packaged).registerItem(nullptr));
    std::tie(code, said) = run(packaged, QStringLiteral("--uninstall"));
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_EQ(readAll(entry), edited);
    EXPECT_TRUE(QFileInfo::exists(icon));
    EXPECT_TRUE(QFileInfo::exists(autostart));
    for (const QString& line : {QStringLiteral("left as it is, changed since Murlowe wrote it: ") + entry,
                                QStringLiteral("left as it is, for the menu entry above: ") + icon,
                                QStringLiteral("left as it is, it starts the Murlowe at ") + packaged +
                                    QStringLiteral(": ") + autostart})
        EXPECT_TRUE(said.contains(line + u'\n')) << line.toStdString() << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("not Murlowe's"))) << said.toStdString();
}

// An unreadable history, glossary, queue of glossary changes or settings file: the start keeps it
// aside at once, byte for byte, says so in one log line and tells the user by a desktop notification
// which data it could not read and where the file is kept, in the interface language. The saves of
// the run that follows leave the copy alone.
TEST(ProgramLaunchTest, AnUnreadableFileIsKeptAsideAndTheUserIsToldWhereItIs)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    const QByteArray history =
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000ABCD","date":1,"text":"a dictation","duration":2}])";
    const struct {
        const char* file;
        QByteArray bytes;
        const char* notice;
        const char* language;
    } cases[] = {
        {"history.json", history.left(40), "files.unreadable.history", "en"},
        {"glossary.json", QByteArray(3000, '[') + QByteArray(3000, ']'), "files.unreadable.glossary", "en"},
        {"config.json", QByteArray(), "files.unreadable.settings", "en"},
        {"glossary_outbox.json", "\x1f\x8b junk", "files.unreadable.glossary_changes", "ru"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FakeNotificationServer server;
        MURLOWE_REQUIRE(server.failure());
        RunningProgram program;
        seedFinishedSetUp(program);
        const QDir data(program.dataDirectory());
        {
            QFile file(data.filePath(QString::fromLatin1(c.file)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        program.setEnvironmentValue(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server.address());
        program.setEnvironmentValue(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        program.start();
        ASSERT_TRUE(program.waitForLine(QStringLiteral("Murlowe: started"), kStartMs))
            << program.lines().join('\n').toStdString();
        const bool told = QTest::qWaitFor([&] { return !server.shown.isEmpty(); }, kStartMs);
        ASSERT_TRUE(program.stop());

        const QStringList kept = data.entryList({QString::fromLatin1(c.file) + QStringLiteral(".corrupt-*")});
        ASSERT_EQ(kept.size(), 1) << data.entryList().join(' ').toStdString();
        QFile copy(data.filePath(kept.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes);
        EXPECT_EQ(program.lines().filter(kept.first()).size(), 1) << program.lines().join('\n').toStdString();
        ASSERT_TRUE(told) << "no notification";
        const ProgramTexts text({QString::fromLatin1(c.language)});
        EXPECT_EQ(server.shown.size(), 1);
        EXPECT_EQ(server.shown.first().summary, text((c.notice + std::string(".title")).c_str()));
        EXPECT_EQ(
            server.shown.first().body,
            text((c.notice + std::string(".body")).c_str()).replace(QStringLiteral("%@"), copy.fileName()));
    }
}

// What --install and --uninstall touch in the user's folders is Murlowe's only: a file of the user's
// named like the pending launcher link stays; the menu entry an earlier build wrote for another copy
// is brought to this one and not called changed; a start at login the user edited stays and is named.
TEST(ProgramLaunchTest, InstallAndUninstallTouchOnlyWhatIsMurlowes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString unpacked = home.filePath(QStringLiteral("Downloads/murlowe-9/bin/murlowe"));
    QDir().mkpath(QFileInfo(unpacked).path());
    ASSERT_TRUE(QFile::copy(RunningProgram::programPath(), unpacked));
    QFile::setPermissions(unpacked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = homeWithoutDisplay(home.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    const auto run = [&](const QString& argument) { return runToItsEnd(environment, unpacked, argument); };
    const auto readAll = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto place = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const QString usersOwn = home.filePath(QStringLiteral(".local/bin/murlowe.murlowe-new"));
    place(usersOwn, "the user's own file");
    DesktopIntegration::Settings elsewhere;
    elsewhere.program = home.filePath(QStringLiteral("old/murlowe-7/bin/murlowe"));
    elsewhere.schemes = {QStringLiteral("murlowe")};
    const QByteArray current = DesktopIntegration(elsewhere).entryText().toUtf8();
    const QString entry = home.filePath(QStringLiteral(".local/share/applications/murlowe.desktop"));
    place(entry, current.left(current.lastIndexOf("X-Murlowe-Entry=")) + "X-Murlowe-Entry=user\n");

    auto [code, said] = run(QStringLiteral("--install"));
    ASSERT_EQ(code, 0) << said.toStdString();
    EXPECT_EQ(readAll(usersOwn), "the user's own file");
    EXPECT_TRUE(said.contains(QStringLiteral("in the applications menu as Murlowe\n"))) << said.toStdString();
    const QString installed = home.filePath(QStringLiteral(".local/lib/murlowe/current/bin/murlowe"));
    EXPECT_EQ(DesktopIntegration::entryCommand(entry), installed);

    const QString autostart = home.filePath(QStringLiteral(".config/autostart/murlowe.desktop"));
    ASSERT_TRUE(XdgAutostart(autostart, installed).registerItem(nullptr));
    const QByteArray edited = readAll(autostart) + "X-GNOME-Autostart-Delay=30\n";
    place(autostart, edited);
    std::tie(code, said) = run(QStringLiteral("--uninstall"));
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_EQ(readAll(autostart), edited);
    EXPECT_TRUE(
        said.contains(QStringLiteral("left as it is, changed since Murlowe wrote it: ") + autostart + u'\n'))
        << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(readAll(usersOwn), "the user's own file");
}

// With the interface in Russian, each reason --install gives for refusing is Russian too.
TEST(ProgramLaunchTest, InstallSaysWhyItRefusesInTheInterfaceLanguage)
{
    const ProgramTexts text({QStringLiteral("ru")});
    const auto says = [&](const char* key, const QStringList& values) {
        QString said = text(key);
        for (const QString& value : values)
            said.replace(said.indexOf(QStringLiteral("%@")), 2, value);
        return said;
    };
    const struct {
        const char* name;
        const char* programFolder; // where the program is unpacked
        const char* fileInTheWay;  // a plain file where the install wants a link or a folder
        const char* key;
        const char* path; // the path the reason names
        const char* wrapping;
    } cases[] = {
        {"launcher not a link", "Downloads/murlowe-9/bin", ".local/bin/murlowe", "install.launcher_not_link",
         ".local/bin/murlowe", nullptr},
        {"not an unpacked release", "Downloads/murlowe-9", nullptr, "install.not_unpacked",
         "Downloads/murlowe-9/murlowe", nullptr},
        {"builds' folder", "Downloads/murlowe-9/bin", ".local/lib", "install.cannot_create",
         ".local/lib/murlowe/versions", nullptr},
        {"launcher's folder", "Downloads/murlowe-9/bin", ".local/bin", "install.cannot_create", ".local/bin",
         nullptr},
        {"menu's folder", "Downloads/murlowe-9/bin", ".local/share/applications", "install.cannot_create",
         ".local/share/applications", "install.desktop_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString program =
            home.filePath(QString::fromLatin1(c.programFolder) + QStringLiteral("/murlowe"));
        QDir().mkpath(QFileInfo(program).path());
        ASSERT_TRUE(QFile::copy(RunningProgram::programPath(), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (c.fileInTheWay != nullptr) {
            const QString path = home.filePath(QString::fromLatin1(c.fileInTheWay));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment environment = homeWithoutDisplay(home.path());
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        const auto [code, said] = runToItsEnd(environment, program, QStringLiteral("--install"));
        EXPECT_NE(code, 0);
        // The program names itself as the system resolves it; the rest lies where HOME says.
        const QString path = home.filePath(QString::fromLatin1(c.path));
        QString reason =
            says(c.key, {QFileInfo(path).isExecutable() ? QFileInfo(path).canonicalFilePath() : path});
        if (c.wrapping != nullptr)
            reason = says(c.wrapping, {reason});
        EXPECT_TRUE(said.endsWith(says("install.failed", {reason}) + u'\n')) << said.toStdString();
    }
}

// A value the service address lacks is said before anything starts, display or not.
TEST(ProgramLaunchTest, AnOptionTakenForTheAddressStopsTheStartWithTheUsageLine)
{
    RunningProgram program;
    QProcess process;
    QProcessEnvironment environment = program.environment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    process.setProcessEnvironment(environment);
    process.start(RunningProgram::programPath(), {QStringLiteral("--api-base"), QStringLiteral("--debug")});
    ASSERT_TRUE(process.waitForFinished(kStartMs));
    const QString said = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 2) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("--api-base needs a value"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Usage: murlowe [option…]"))) << said.toStdString();
}

// A desktop's key binding runs the command: it hands the word to the running instance over the
// instance channel and ends, needs no display for that, and without an instance says so and fails.
TEST(ProgramLaunchTest, ADictationCommandGoesToTheRunningInstanceOrSaysThereIsNone)
{
    RunningProgram program;
    QProcessEnvironment environment = program.environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const auto [alone, aloneSaid] = dictationCommand(QStringLiteral("press"), environment);
    EXPECT_EQ(alone, 1);
    EXPECT_TRUE(aloneSaid.contains(QStringLiteral("Murlowe is not running"))) << aloneSaid.toStdString();
    const auto [unknown, unknownSaid] = dictationCommand(QStringLiteral("sing"), environment);
    EXPECT_EQ(unknown, 2);
    EXPECT_TRUE(unknownSaid.contains(QStringLiteral("press, release or toggle")))
        << unknownSaid.toStdString();

    InstanceChannel running(environment.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                            QStringLiteral("/murlowe-instance"));
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &InstanceChannel::argumentsReceived);
    for (const QString& action :
         {QStringLiteral("press"), QStringLiteral("release"), QStringLiteral("toggle")}) {
        const auto [handed, said] = dictationCommand(action, environment);
        EXPECT_EQ(handed, 0) << said.toStdString();
        ASSERT_EQ(received.size(), 1) << action.toStdString();
        EXPECT_EQ(received.takeFirst().first().toStringList(),
                  QStringList{QStringLiteral("--dictation=") + action});
    }
}

// Where the desktop runs the commands on a key going down and up, they dictate as the hotkey does,
// without opening the window.
TEST(ProgramLaunchTest, CommandLineActionsDictate)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startArmed(program));
    EXPECT_TRUE(program.lines().contains(QStringLiteral("Murlowe: display platform xcb (X11 session)")))
        << program.lines().join('\n').toStdString();

    VirtualMicrophone microphone;
    EXPECT_EQ(program.launchAgain({QStringLiteral("--dictation=press")}), 0);
    ASSERT_TRUE(program.waitForLine(QStringLiteral("Murlowe: --dictation=press"), kStartMs));
    ASSERT_TRUE(QTest::qWaitFor(&VirtualMicrophone::isRecorded, kStartMs)) << "no recording stream opened";
    microphone.speak(TestSpeech::pcm16(QStringLiteral("hello world")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, kDictationMs));
    EXPECT_EQ(program.launchAgain({QStringLiteral("--dictation=release")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.historyTexts().isEmpty(); }, kDictationMs))
        << program.lines().join('\n').toStdString();
    EXPECT_TRUE(program.historyTexts().value(0).contains(QStringLiteral("Hello world")))
        << program.historyTexts().join('|').toStdString();
    EXPECT_FALSE(program.lines().contains(QStringLiteral("Murlowe: reopened")));
}

// The start and stop sounds played, then the program quits from its menu: its media objects go
// with it, before the application object, and it ends as cleanly as it started.
TEST(ProgramLaunchTest, QuitsCleanlyAfterTheSoundsPlayed)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(missingTools());
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    RunningProgram program;
    seedFinishedSetUp(program, Sounds::on);
    program.start({QStringLiteral("--menubar-preview")});
    ASSERT_TRUE(program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStartMs))
        << program.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return windowShown(QStringLiteral("Menu Bar Preview")); }, kStartMs));

    keyboard.press("Alt_L");
    keyboard.press("Super_L");
    const bool recorded = QTest::qWaitFor(
        [&] { return program.overlayLog().contains(QStringLiteral("show recording")); }, kStartMs);
    keyboard.release("Super_L");
    keyboard.release("Alt_L");
    ASSERT_TRUE(recorded) << program.overlayLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.overlayLog().endsWith(QStringLiteral("hide\n")); },
                                kDictationMs))
        << program.overlayLog().toStdString();

    ASSERT_NO_FATAL_FAILURE(clickQuitRow());
    ASSERT_TRUE(program.waitForExit(kStartMs)) << "the quit row did not end the program";
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit)
        << program.lines().join('\n').toStdString();
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_EQ(sanitizerFindings(program.lines()), QStringList());
}

struct QuitSignal {
    int number;
    const char* name;
};

void PrintTo(const QuitSignal& row, std::ostream* out)
{
    *out << row.name;
}

class ProgramQuitSignalTest : public testing::TestWithParam<QuitSignal> {};

// The session's SIGTERM at log-out, Ctrl+C in the terminal and the terminal closing end the program
// the way its Quit does: its services are torn down, as the instance socket they remove shows.
TEST_P(ProgramQuitSignalTest, QuitsTheWayItsQuitDoes)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    RunningProgram program;
    seedFinishedSetUp(program);
    const QString socket =
        program.environment().value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/murlowe-instance");
    // As a terminal starts it, whatever the test's own runner ignores.
    program.process().setChildProcessModifier([] {
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ::signal(number, SIG_DFL);
    });
    program.start();
    ASSERT_TRUE(program.waitForLine(QStringLiteral("Murlowe: started"), kStartMs))
        << program.lines().join('\n').toStdString();
    ASSERT_TRUE(QFile::exists(socket));

    ::kill(static_cast<pid_t>(program.process().processId()), GetParam().number);
    ASSERT_TRUE(program.waitForExit(kStartMs)) << program.lines().join('\n').toStdString();
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit)
        << "ended by signal " << program.process().exitCode();
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_TRUE(
        program.lines().contains(QStringLiteral("Murlowe: quitting on ") + QLatin1String(GetParam().name)))
        << program.lines().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(socket)) << "the instance socket was left behind";
    EXPECT_EQ(sanitizerFindings(program.lines()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramQuitSignalTest,
                         testing::Values(QuitSignal{SIGTERM, "SIGTERM"}, QuitSignal{SIGINT, "SIGINT"},
                                         QuitSignal{SIGHUP, "SIGHUP"}),
                         [](const testing::TestParamInfo<QuitSignal>& row) {
                             return std::string(row.param.name);
                         });

// A restarted program writes its log where the run it replaced was started to write it; whoever read
// that may have gone with that run. Its lines are lost then, and the program runs on.
TEST(ProgramLaunchTest, AnOutputNobodyReadsAnyMoreDoesNotEndTheProgram)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(missingTools());
    RunningProgram program;
    seedFinishedSetUp(program);
    std::array<int, 2> output{-1, -1};
    // The program's own copy of the reading end goes with the exec: only this test reads.
    ASSERT_EQ(::pipe2(output.data(), O_CLOEXEC), 0);
    program.process().setChildProcessModifier([writeEnd = output[1]] { ::dup2(writeEnd, STDERR_FILENO); });
    program.start();
    ::close(output[0]);
    ::close(output[1]);
    // Without a tray the main window stands in for it: it shows once the start is through.
    const bool shown = QTest::qWaitFor([] { return windowShown(QStringLiteral("Murlowe")); }, kStartMs);
    EXPECT_TRUE(shown) << "ended by signal " << program.process().exitCode();
    // The running program takes each reopen in turn and logs it.
    EXPECT_EQ(program.launchAgain({}), 0);
    EXPECT_EQ(program.launchAgain({}), 0);
    EXPECT_EQ(program.process().state(), QProcess::Running);
}

// The paste and the hotkey need grants that a running program cannot take in, so the permissions
// step offers a restart once they are given: the program starts its successor and ends cleanly.
TEST(ProgramLaunchTest, TheRestartAfterAGrantEndsThisRunCleanly)
{
    RunningProgram program;
    const ProgramTexts text(LocalizationCenter::systemPreferredLanguages());
    ProgramUser user(program, text);
    MURLOWE_REQUIRE(user.missing());
    seedFinishedSetUp(program);
    UserDefaults defaults(program.configDirectory() + QStringLiteral("/defaults.ini"));
    defaults.setValue(QStringLiteral("hasFinishedOnboarding"), false);
    defaults.setValue(QStringLiteral("onboarding.step"), 3);
    // In a Wayland session (drawn through XWayland here) the paste and the hotkey wait for grants.
    program.setEnvironmentValue(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    program.setEnvironmentValue(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    ASSERT_TRUE(user.start({QStringLiteral("--open-main"), QStringLiteral("--check-updates-now"),
                            QStringLiteral("--section=help"), QStringLiteral("--reset-form")}))
        << user.log();
    const qint64 firstRun = program.process().processId();
    ASSERT_TRUE(user.ui().press(text("perm.ax.restart"), kStartMs)) << user.ui().describe().toStdString();
    const bool ended = program.waitForExit(kStartMs);
    const QList<qint64> started = successors(program);
    const QStringList successorArguments = started.size() == 1 ? argumentsOf(started.first()) : QStringList();
    endSuccessor(program);
    ASSERT_TRUE(ended) << user.log();
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_EQ(sanitizerFindings(program.lines()), QStringList());
    // The successor begins once this run has ended (it is told which one to wait for) and is not
    // asked again what this launch was asked once: the window, the update check, the section, the form.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(successorArguments, QStringList{QStringLiteral("--relaunch-after=%1").arg(firstRun)})
        << successorArguments.join(u' ').toStdString();
}

// A new user changes the interface language on the sign-in screen, which writes the settings file,
// and takes the restart the permissions step offers. With a tray there, the program that comes back
// shows its window on that step: the first run is not over, and the tray alone would leave the user
// with no way on and no hotkeys.
TEST(ProgramLaunchTest, TheFirstRunsRestartComesBackOnItsStep)
{
    RunningProgram program;
    const ProgramTexts english({QStringLiteral("en")});
    const ProgramTexts russian({QStringLiteral("ru")});
    ProgramUser user(program, english);
    MURLOWE_REQUIRE(user.missing());
    MURLOWE_REQUIRE(missingTools());
    // Without a tray the window stands in for it and opens anyway.
    const TrayHost tray;
    MURLOWE_REQUIRE(tray.missing());
    ASSERT_TRUE(TinyWhisperModel::install(ModelLocations(program.dataDirectory()).whisperCppFile()));
    program.setEnvironmentValue(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    // In a Wayland session (drawn through XWayland here) the paste and the hotkey wait for grants, so
    // the step offers its restart.
    program.setEnvironmentValue(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    program.setEnvironmentValue(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    ASSERT_TRUE(user.start()) << user.log();
    AccessibleProgram& ui = user.ui();
    ASSERT_TRUE(ui.press(english("onboarding.welcome.cta"), kStartMs)) << ui.describe().toStdString();
    // The sign-in screen's language menu, opened with the mouse; Russian, its second entry, taken with
    // the keys (the menu's entries are not on the accessibility bus).
    const std::optional<AccessibleProgram::Node> menu = ui.waitFor(
        [&](const AccessibleProgram::Node& node) { return node.name == english("settings.language"); },
        kStartMs);
    const qint64 firstRun = program.process().processId();
    const qsizetype windowsBefore = shownWindowsOf(firstRun);
    ASSERT_TRUE(menu && ui.click(*menu)) << ui.describe().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindowsOf(firstRun) > windowsBefore; }, kStartMs))
        << "no menu opened";
    for (const char* key : {"Down", "Down", "Return"}) {
        user.keyboard().press(key);
        user.keyboard().release(key);
    }
    const QString config = program.dataDirectory() + QStringLiteral("/config.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(config); }, kStartMs)) << user.log();
    ASSERT_TRUE(ui.press(russian("auth.tab.register"), kStartMs)) << ui.describe().toStdString();
    ASSERT_TRUE(ui.press(russian("auth.provider.email.register"), kStartMs));
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 0, QStringLiteral("restart.user@murlowe.test"), kStartMs));
    ASSERT_TRUE(ui.type(QStringLiteral("text"), 1, QStringLiteral("Quiet-Harbour-42"), kStartMs));
    ASSERT_TRUE(ui.press(russian("auth.action.register"), kStartMs)) << ui.describe().toStdString();
    // The model is in place: its step loads it and moves on by itself.
    ASSERT_TRUE(ui.waitForName(russian("perm.title"), kStartMs)) << user.log();
    ASSERT_TRUE(ui.press(russian("perm.ax.restart"), kStartMs)) << ui.describe().toStdString();
    ASSERT_TRUE(program.waitForExit(kStartMs)) << user.log();

    ASSERT_TRUE(QTest::qWaitFor([&] { return successors(program).size() == 1; }, kStartMs));
    const qint64 successor = successors(program).first();
    // Its tray item is a window too: the main window is the one of that title.
    const bool windowBack = QTest::qWaitFor([] { return windowShown(QStringLiteral("Murlowe")); }, kStartMs);
    const AccessibleProgram successorUi(successor);
    const bool onItsStep = windowBack && successorUi.waitForName(russian("perm.title"), kStartMs).has_value();
    const QString shown = successorUi.describe();
    endSuccessor(program);
    EXPECT_TRUE(windowBack) << "the program came back as a tray icon alone";
    EXPECT_TRUE(onItsStep) << shown.toStdString();
}

TEST(ProgramLaunchTest, HotkeyDictatesFromLaunchWithoutOpeningTheWindow)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    MURLOWE_REQUIRE(missingTools());
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    XTestKeyboard keyboard;
    MURLOWE_REQUIRE(keyboard.missing());
    // Without a tray the window stands in for it and opens by design.
    const TrayHost tray;
    MURLOWE_REQUIRE(tray.missing());
    RunningProgram program;
    ASSERT_NO_FATAL_FAILURE(startArmed(program));
    // Armed is not yet listening: the keys are heard once the listener has started.
    ASSERT_TRUE(program.waitForLine(QStringLiteral("HotkeyManager.start() OK"), kStartMs))
        << program.lines().join('\n').toStdString();
    EXPECT_FALSE(windowShown(QStringLiteral("Murlowe")));

    VirtualMicrophone microphone;
    keyboard.press("Alt_L");
    keyboard.press("Super_L");
    EXPECT_TRUE(QTest::qWaitFor(&VirtualMicrophone::isRecorded, kStartMs)) << "no recording stream opened";
    microphone.speak(TestSpeech::pcm16(QStringLiteral("hello world")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !microphone.isPlaying(); }, kDictationMs));
    keyboard.release("Super_L");
    keyboard.release("Alt_L");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.historyTexts().isEmpty(); }, kDictationMs))
        << program.lines().join('\n').toStdString();
    EXPECT_TRUE(program.historyTexts().value(0).contains(QStringLiteral("Hello world")))
        << program.historyTexts().join('|').toStdString();
    // The program has handled the release, seconds after its launch: the automatic opening, due a
    // moment after the launch, has had its turn, and a window it had opened would still be shown.
    EXPECT_FALSE(windowShown(QStringLiteral("Murlowe")));
}

} // namespace
