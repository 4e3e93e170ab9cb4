/*
 * Runs the program as a child process on a temporary home and gathers its stderr as lines. Output
 * arrives through a signal, so lines are added while Qt's events are processed, as the waits here
 * do. m_lines keeps the lines of all launches, while m_firstLineOfRun marks where the latest one
 * begins, so that waitForLine() is not satisfied by an older run.
 */
#include "tests/support/RunningProgram.h"

#include "tests/support/HistoryFile.h"

#include <QDir>
#include <QTest>
#include <utility>

RunningProgram::RunningProgram(QString program) : m_program(std::move(program))
{
    for (const char* folder : {"data", "config", "state", "cache"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    m_process.setProcessEnvironment(environment());
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readLines(); });
}

RunningProgram::~RunningProgram()
{
    // Done here rather than left to the members: output that arrives meanwhile calls readLines(),
    // which needs m_lines and m_partial, and those are destroyed before m_process. The home folder
    // goes last, after the process.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString RunningProgram::programPath()
{
    return QStringLiteral(MURLOWE_BINARY_DIR "/Murlowe/app/murlowe");
}

QString RunningProgram::dataDirectory() const
{
    return m_home.filePath(QStringLiteral("data/Murlowe"));
}

QString RunningProgram::configDirectory() const
{
    return m_home.filePath(QStringLiteral("config/Murlowe"));
}

QString RunningProgram::stateDirectory() const
{
    return m_home.filePath(QStringLiteral("state/Murlowe"));
}

void RunningProgram::setEnvironmentValue(const QString& name, const QString& value)
{
    m_extraEnvironment.insert(name, value);
    // The whole environment is built again with the new value. A process already running keeps its
    // old one.
    m_process.setProcessEnvironment(environment());
}

QStringList RunningProgram::historyTexts() const
{
    return HistoryFile::texts(dataDirectory() + QStringLiteral("/history.json"));
}

QString RunningProgram::overlayLog() const
{
    QFile file(stateDirectory() + QStringLiteral("/overlay.log"));
    // A log that does not exist yet reads as empty, so counting in it gives 0.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QProcessEnvironment RunningProgram::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    // The instance socket lives in the runtime folder: one per private home, so tests never meet.
    // The sound server's socket stays where the desktop put it.
    const QString desktopRuntime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Uses the desktop's folder, read before XDG_RUNTIME_DIR is replaced below: /run/user/1000
    // gives unix:/run/user/1000/pulse/native. A PULSE_SERVER already set is kept.
    if (!environment.contains(QStringLiteral("PULSE_SERVER")) && !desktopRuntime.isEmpty())
        environment.insert(QStringLiteral("PULSE_SERVER"),
                           QStringLiteral("unix:") + desktopRuntime + QStringLiteral("/pulse/native"));
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The runtime folder is to be open to its owner alone, as the XDG rules ask.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("MURLOWE_API_BASE"));
    // The program chooses its engines' wait policy itself when started plainly.
    environment.remove(QStringLiteral("OMP_WAIT_POLICY"));
    // Comes last, so a test's own values win over everything above, the removed variables
    // included.
    environment.insert(m_extraEnvironment);
    return environment;
}

void RunningProgram::start(const QStringList& arguments)
{
    // Takes in what the former run still has buffered before the process is started anew.
    if (m_process.isOpen())
        readLines();
    // A last line without a line break becomes a line of its own; otherwise it would run into the
    // first line of the new launch.
    if (!m_partial.isEmpty())
        m_lines.append(QString::fromUtf8(std::exchange(m_partial, {})));
    // Set after the leftovers are stored, so they count as the old run's. With 40 lines gathered,
    // the new run begins at index 40.
    m_firstLineOfRun = m_lines.size();
    m_process.start(m_program, arguments);
}

bool RunningProgram::stop(int timeoutMs)
{
    m_process.terminate();
    return waitForExit(timeoutMs);
}

bool RunningProgram::killNow(int timeoutMs)
{
    m_process.kill();
    return waitForExit(timeoutMs);
}

int RunningProgram::launchAgain(const QStringList& arguments, int timeoutMs) const
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_program, arguments);
    // Also false when the program could not be started, so -1 covers both that and a timeout. This
    // launch's output does not go into m_lines.
    if (!second.waitForFinished(timeoutMs)) {
        second.kill();
        second.waitForFinished(1000);
        return -1;
    }
    return second.exitCode();
}

bool RunningProgram::waitForLine(const QString& fragment, int timeoutMs)
{
    const auto seen = [&] {
        for (qsizetype i = m_firstLineOfRun; i < m_lines.size(); ++i) {
            if (m_lines.at(i).contains(fragment))
                return true;
        }
        return false;
    };
    return QTest::qWaitFor(
               [&] {
                   // Once the process has ended, its last output is fetched directly, so a line
                   // written just before the exit is still found.
                   if (m_process.state() == QProcess::NotRunning)
                       readLines();
                   // An exit ends the wait early, as no more lines can come. That is why seen() is
                   // asked once more below: the wait alone does not prove the line was there.
                   return seen() || m_process.state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           seen();
}

bool RunningProgram::waitForExit(int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

void RunningProgram::readLines()
{
    // A read may end in the middle of a line: "ab" and then "c\nd" give the line "abc" and leave
    // "d" for later. Only whole lines are decoded, so a UTF-8 character split between two reads
    // stays intact.
    m_partial += m_process.readAllStandardError();
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}
