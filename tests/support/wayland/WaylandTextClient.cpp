/*
 * Starts a small text-field program and follows its state through the lines it prints. Output
 * arrives in readLines(), which updates the platform, text, focus and key state, and the wait
 * methods spin the event loop until that state is as wanted. The order is start, focus, then text:
 * waitForKeysUp() means little before some text has come.
 */
#include "tests/support/wayland/WaylandTextClient.h"

#include <QProcessEnvironment>
#include <QTest>

WaylandTextClient::WaylandTextClient(const QString& resourceName)
    : m_program(QStringLiteral(MURLOWE_WAYLAND_TEXT_CLIENT))
{
    // The platform is settled before the environment is built below, as QT_QPA_PLATFORM takes its
    // value; startFocused() later compares it with what the client reports.
    if (!resourceName.isEmpty()) {
        m_wantedPlatform = QStringLiteral("xcb");
        m_arguments = {QStringLiteral("-name"), resourceName};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), m_wantedPlatform);
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    m_process.setProcessEnvironment(environment);
    // Kept apart so that warnings on stderr cannot break into the lines readLines() parses.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_errorOutput += m_process.readAllStandardError(); });
}

// Delegates with an empty resource name, so the wayland platform is wanted of the GTK clients too;
// only the program and its argument, the GTK major version, are replaced.
WaylandTextClient::WaylandTextClient(Toolkit toolkit) : WaylandTextClient(QString())
{
    if (toolkit == Toolkit::qt)
        return;
    m_program = QStringLiteral(MURLOWE_GTK_TEXT_CLIENT);
    m_arguments = {toolkit == Toolkit::gtk3 ? QStringLiteral("3") : QStringLiteral("4")};
}

WaylandTextClient::~WaylandTextClient()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks first and kills after five seconds; the second wait collects a killed process and
        // returns at once for one that has already ended.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool WaylandTextClient::startFocused(int timeoutMs)
{
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    return waitUntilFocused(timeoutMs) && m_platform == m_wantedPlatform;
}

bool WaylandTextClient::waitUntilFocused(int timeoutMs)
{
    // A client that exits ends the wait early instead of using up the whole timeout; the second
    // look at m_focused tells the two endings apart.
    return QTest::qWaitFor([this] { return m_focused || m_process.state() == QProcess::NotRunning; },
                           timeoutMs) &&
           m_focused;
}

bool WaylandTextClient::waitForText(const QString& expected, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_text == expected; }, timeoutMs);
}

bool WaylandTextClient::waitForAnyText(int timeoutMs)
{
    return QTest::qWaitFor([&] { return !m_text.isEmpty(); }, timeoutMs);
}

QString WaylandTextClient::waitForArrival(int timeoutMs)
{
    // Every copy a held paste key would repeat is in once the keys are up.
    if (!waitForAnyText(timeoutMs))
        return {};
    // Has a full timeoutMs of its own, so the call may take twice that. If the keys stay down, the
    // text so far is still returned.
    waitForKeysUp(timeoutMs);
    return m_text;
}

bool WaylandTextClient::waitForKeysUp(int timeoutMs)
{
    // "text a", "text aa", "keys up" take the count through 1, 2 and 0. It is 0 before any text
    // too, so this returns at once then.
    return QTest::qWaitFor([&] { return m_textLinesSinceKeysUp == 0; }, timeoutMs);
}

QString WaylandTextClient::why() const
{
    QString reason;
    // The causes are tried from the most basic on, since a client that is not running explains a
    // missing focus as well. If none applies, as when only the text was wrong, the output stands
    // alone.
    if (m_process.state() == QProcess::NotRunning)
        reason = QStringLiteral("the Wayland text client is not running (%1)").arg(m_process.errorString());
    else if (!m_platform.isEmpty() && m_platform != m_wantedPlatform)
        reason = QStringLiteral("the text client runs on %1, not %2").arg(m_platform, m_wantedPlatform);
    else if (!m_focused)
        reason = QStringLiteral("the Wayland text client's window never got the keyboard");
    return reason + QStringLiteral("\nits output:\n") + m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QString::fromUtf8(m_errorOutput);
}

void WaylandTextClient::readLines()
{
    // A read can end in mid-line: "text a\nke" yields the line "text a" and leaves "ke" for the
    // next read to complete.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        m_lines.append(line);
        if (line.startsWith(QLatin1String("platform ")))
            m_platform = line.mid(9);
        else if (line.startsWith(QLatin1String("text "))) {
            // A cleared field reports "text " with nothing after it, which gives an empty string
            // here.
            m_text = line.mid(5);
            ++m_textLinesSinceKeysUp;
        } else if (line == QLatin1String("keys up"))
            m_textLinesSinceKeysUp = 0;
        else if (line == QLatin1String("focused"))
            m_focused = true;
        else if (line == QLatin1String("unfocused"))
            m_focused = false;
    }
}
