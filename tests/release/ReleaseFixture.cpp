/*
 * Finds the test releases on disk, runs programs from them with the build tree hidden, and
 * inspects the running processes. Hiding works by a private mount namespace: unshare starts a
 * shell that covers the folders with empty file systems and then becomes the program.
 * ReleaseProgram adds to this a home of its own and a log file that tests poll for lines. The free
 * functions at the end read /proc, or ask xdotool, to tell what a process has loaded and shows.
 */
#include "tests/release/ReleaseFixture.h"

#include "tests/release/BaseLibraries.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace TestReleases {
namespace {

QString folderPath()
{
    return QStringLiteral(MURLOWE_TEST_RELEASES);
}

QString version(qint64 build)
{
    return QStringLiteral("1.0.%1").arg(build);
}

// A file that cannot be opened reads as empty, which missing() reports for the port and the key.
QString readTrimmed(const QString& name)
{
    QFile file(folderPath() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

// Returns the reason why the test releases cannot be used, or an empty string when they can, which
// is what the tests' requirement check takes.
QString missing()
{
    for (qint64 build : {100, 101}) {
        for (const QString& path : {archive(build), package(build), feed(build)}) {
            if (!QFileInfo::exists(path))
                return QStringLiteral("%1 is missing: the ReleaseBuilds step makes it").arg(path);
        }
    }
    if (feedPort() == 0 || publicKey().isEmpty())
        return QStringLiteral("the port or the public key of the test releases is missing");
    return {};
}

QString archiveFolderName(qint64 build)
{
    return QStringLiteral("murlowe-%1-%2").arg(version(build), QSysInfo::currentCpuArchitecture());
}

QString archive(qint64 build)
{
    return folderPath() + u'/' + archiveFolderName(build) + QStringLiteral(".tar.xz");
}

QString package(qint64 build)
{
    // The package's file name ends in an architecture, which is left to the wildcard.
    const QStringList found =
        QDir(folderPath()).entryList({QStringLiteral("murlowe_%1_*.deb").arg(version(build))});
    // With no match, a name that does not exist is returned, so that missing() reports it. An
    // empty name would give the folder itself, which exists and would pass for the package.
    return folderPath() + u'/' + found.value(0, QStringLiteral("murlowe_%1_missing.deb").arg(version(build)));
}

QString feed(qint64 build)
{
    return folderPath() + u'/' + archiveFolderName(build) + QStringLiteral(".feed.json");
}

quint16 feedPort()
{
    // Text that is no number gives 0, the same as no file at all, and 0 is never a port to serve
    // from.
    return quint16(readTrimmed(QStringLiteral("port")).toUInt());
}

QString publicKey()
{
    return readTrimmed(QStringLiteral("public-key"));
}

} // namespace TestReleases

namespace {

// The build tree, the sources and the dependency cache, without folders inside others.
QStringList hiddenFolders()
{
    QStringList folders{QStringLiteral(MURLOWE_SOURCE_DIR), QStringLiteral(MURLOWE_BINARY_DIR),
                        QFileInfo(QStringLiteral(MURLOWE_DEPS_PREFIX)).absolutePath(),
                        QFileInfo(QStringLiteral(MURLOWE_NPM_DIR "/..")).absolutePath()};
    // A folder that does not exist has an empty canonical path and is dropped below, as nothing
    // can be mounted on it. Resolving links also lets the comparison by prefix work.
    for (QString& folder : folders)
        folder = QFileInfo(folder).canonicalFilePath();
    folders.removeAll(QString());
    folders.removeDuplicates();
    QStringList outermost;
    for (const QString& folder : folders) {
        // With "/src" and "/src/build", only "/src" stays. The added slash keeps "/src-old" from
        // counting as inside "/src".
        const bool inside = std::any_of(folders.cbegin(), folders.cend(), [&](const QString& other) {
            return other != folder && folder.startsWith(other + u'/');
        });
        // Once the outer folder is covered, an inner one is no longer there to mount on, and the
        // script would stop with 97.
        if (!inside)
            outermost.append(folder);
    }
    return outermost;
}

// Mounts an empty file system over each hidden folder, then runs the program from "/".
const QString kHidingScript =
    QStringLiteral("n=$1; shift\n"
                   "while [ \"$n\" -gt 0 ]; do\n"
                   "    mount -t tmpfs -o size=64k,mode=0555 murlowe-hidden \"$1\" || exit 97\n"
                   "    shift; n=$((n - 1))\n"
                   "done\n"
                   "cd / && exec \"$@\"\n");

// The arguments of unshare that run `program` with the hidden folders covered.
QStringList hiddenCommand(const QString& program, const QStringList& arguments)
{
    const QStringList hidden = hiddenFolders();
    // After the script come its $0, "sh", then the number of folders, the folders and the command.
    // With two folders the shell gets "2 /a /b program arg"; the loop shifts the folders away and
    // leaves the command for exec. Its "cd /" leaves a working directory that may lie in a covered
    // folder.
    return QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                       QStringLiteral("private"), QStringLiteral("/bin/sh"),
                       QStringLiteral("-c"),      kHidingScript,
                       QStringLiteral("sh"),      QString::number(hidden.size())} +
           hidden + QStringList{program} + arguments;
}

} // namespace

bool unpackArchive(const QString& archive, const QString& folder)
{
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder});
    // Waiting alone is not enough: tar may also finish by a crash or with an error code.
    return tar.waitForFinished(120'000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

QString missingPrivateMounts()
{
    if (::geteuid() != 0)
        return QStringLiteral("hiding the build tree takes a private mount namespace, which needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare is not installed (util-linux)");
    QProcess probe;
    // Being root does not settle it, since a container can still refuse the namespace, so a
    // harmless command is tried for real.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")});
    if (!probe.waitForFinished(10'000) || probe.exitCode() != 0)
        return QStringLiteral("this machine refuses a private mount namespace: ") +
               QString::fromUtf8(probe.readAllStandardError()).trimmed();
    return {};
}

ReleaseProgram::ReleaseProgram() : m_user(QStringLiteral("unused"))
{
    m_user.setEnvironmentValue(QStringLiteral("HOME"), home());
    // Nothing of the build's may steer the loader or Qt towards the build tree.
    for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        m_user.setEnvironmentValue(QString::fromLatin1(name), {});
    m_logPath = home() + QStringLiteral("/program.log");
    // This comes after the changes above, so that the program starts with the new home and without
    // the build's paths.
    m_process.setProcessEnvironment(m_user.environment());
    // Both streams go to one file, and appending keeps them, and a later start, from overwriting
    // what is already there.
    m_process.setStandardErrorFile(m_logPath, QIODevice::Append);
    m_process.setStandardOutputFile(m_logPath, QIODevice::Append);
}

ReleaseProgram::~ReleaseProgram()
{
    // Keeps the program from outliving the test when an expectation returned early.
    stop(5'000);
}

QString ReleaseProgram::home() const
{
    return QFileInfo(m_user.dataDirectory() + QStringLiteral("/../..")).absoluteFilePath();
}

QString ReleaseProgram::dataHome() const
{
    return QFileInfo(m_user.dataDirectory()).absolutePath();
}

void ReleaseProgram::start(const QString& program, const QStringList& arguments)
{
    // Returns without waiting for the program. A failed start shows up later, when waitForLine
    // runs out of time.
    m_process.start(QStringLiteral("unshare"), hiddenCommand(program, arguments));
}

// Runs a second command beside the main process, in a mount namespace of its own but with the same
// environment. Returns its exit code, or -1 if it crashed or took over a minute, in which case
// `output` is left untouched after a timeout. A code of 97 can come from the script, when a folder
// could not be covered.
int ReleaseProgram::run(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessEnvironment(m_user.environment());
    // Error messages end up in `output` too, so a failing test can print them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unshare"), hiddenCommand(program, arguments));
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished(5'000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString ReleaseProgram::log() const
{
    QFile file(m_logPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int ReleaseProgram::lineCount(const QString& fragment) const
{
    // Counts occurrences of the fragment, so two on one line count as two.
    return int(log().count(fragment));
}

bool ReleaseProgram::waitForLine(const QString& fragment, int timeoutMs, int count) const
{
    // The whole log is read again at every poll. As the log is never cleared here, waiting for a
    // second start takes a count of 2, because the first start's line is still in it.
    return QTest::qWaitFor([&] { return lineCount(fragment) >= count; }, timeoutMs);
}

// True means that the program had already ended or ended on SIGTERM in time; false means that it
// had to be killed. The signal reaches the program itself, because no shell is left in between.
bool ReleaseProgram::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (m_process.waitForFinished(timeoutMs))
        return true;
    m_process.kill();
    // The wait after the kill reaps the process, so that it is gone when the caller goes on.
    m_process.waitForFinished(timeoutMs);
    return false;
}

QStringList mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The path is the last column of a line and the first to hold a slash. Anonymous memory
        // and entries like "[heap]" have none and are skipped.
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash)).trimmed();
        if (QFileInfo(path).fileName().contains(QLatin1String(".so")))
            libraries.append(path);
    }
    // A library is mapped in several segments with a line for each, so its path comes up
    // repeatedly.
    libraries.removeDuplicates();
    return libraries;
}

bool fromBaseSystem(const QString& fileName)
{
    // The list is read once, on the first call, and kept for the life of the test process. If it
    // cannot be read there are no patterns, and every library outside the archive counts as
    // foreign.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const BaseLibraries::Group& group : BaseLibraries::read())
            for (const QString& pattern : group.patterns)
                list.append(BaseLibraries::sonameExpression(pattern));
        return list;
    }();
    return std::any_of(patterns.cbegin(), patterns.cend(),
                       [&](const QRegularExpression& pattern) { return pattern.match(fileName).hasMatch(); });
}

QStringList foreignLibraries(const QStringList& libraries, const QString& folder)
{
    QStringList foreign;
    for (const QString& library : libraries) {
        // Inside the folder the path decides; outside it the file name alone does, wherever the
        // library lies. The slash keeps "/tmp/a-old" from passing as part of "/tmp/a".
        if (!library.startsWith(folder + u'/') && !fromBaseSystem(QFileInfo(library).fileName()))
            foreign.append(library);
    }
    return foreign;
}

QList<qint64> processesOf(const QString& program)
{
    QList<qint64> found;
    // The exe links in /proc hold resolved paths, so a program given through a symbolic link has
    // to be resolved before the two can be equal.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    // Kernel threads have no executable at all: a program that is not there matches none.
    if (wanted.isEmpty())
        return found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // /proc also has folders that are no processes, such as "sys", and those fail the number
        // conversion.
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found.append(pid);
    }
    return found;
}

bool showsWindow(qint64 pid)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid)});
    // xdotool prints one window id per match, so any output means a visible window. The search
    // goes by the process id that a window declares for itself, and an xdotool that cannot start
    // counts as no window.
    return xdotool.waitForFinished(10'000) && !xdotool.readAllStandardOutput().trimmed().isEmpty();
}
