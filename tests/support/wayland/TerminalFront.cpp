/*
 * Runs one terminal emulator as a child process, with the reader's shell script as the command
 * inside it, and takes the script's own sign of readiness as success, not the start of the
 * terminal. The constructor prepares the environment and the capture of output, open() launches
 * and waits, and the destructor ends the process. The waits spin the Qt event loop, which also
 * fills the output that why() reports.
 */
#include "tests/support/wayland/TerminalFront.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

TerminalFront::TerminalFront(const Terminal& terminal, qsizetype byteCount)
    : m_terminal(terminal), m_reader(std::make_unique<TerminalReader>(m_folder.path(), byteCount))
{
    // Starts from the test's own environment, so that WAYLAND_DISPLAY and the rest of the session
    // reach the terminal, and replaces these three variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("GDK_BACKEND"), terminal.gdkBackend);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), terminal.qtPlatform);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
}

TerminalFront::~TerminalFront()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Ended while m_output still exists: it is declared after m_process, so it is destroyed
        // first, and the readyRead handler appends to it.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString TerminalFront::missing() const
{
    if (QStandardPaths::findExecutable(QString::fromLatin1(m_terminal.program)).isEmpty())
        return QStringLiteral("%1 is not installed (tools/bootstrap installs it)").arg(m_terminal.program);
    return {};
}

bool TerminalFront::open(int timeoutMs)
{
    if (!m_folder.isValid() || !m_reader->written())
        return false;
    QStringList arguments = m_terminal.arguments;
    // For a script /tmp/x/run this passes the single argument "sh '/tmp/x/run'"; the other form
    // passes two, "sh" and "/tmp/x/run".
    if (m_terminal.commandAsOneArgument)
        arguments << QStringLiteral("sh '%1'").arg(m_reader->script());
    else
        arguments << QStringLiteral("sh") << m_reader->script();
    m_process.start(QString::fromLatin1(m_terminal.program), arguments);
    return QTest::qWaitFor([&] { return m_reader->ready(); }, timeoutMs);
}

QString TerminalFront::why() const
{
    QString reason = m_reader->ready() ? QStringLiteral("%1: nothing, or not all, arrived at the shell")
                                       : QStringLiteral("%1: the shell did not start");
    return reason.arg(m_terminal.name) + QStringLiteral("\nits output:\n") + QString::fromLocal8Bit(m_output);
}
