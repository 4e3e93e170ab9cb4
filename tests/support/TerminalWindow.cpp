/*
 * Starts a terminal program, finds its window by class and gives it the keyboard focus over an
 * Xlib connection of its own. The constructor opens that connection only when missing() has
 * nothing to report, and open() fails at once without it. After a successful open(), hasFocus()
 * asks the X server afresh on every call. The destructor kills a terminal that still runs.
 */
#include "tests/support/TerminalWindow.h"

#include "tests/support/MappedWindows.h"
#include "tests/support/TestEnvironment.h"

#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct TerminalWindow::Connection {
    Display* display = nullptr;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

TerminalWindow::TerminalWindow(QString program, QStringList arguments, QString windowClass)
    : m_program(std::move(program)), m_arguments(std::move(arguments)), m_windowClass(std::move(windowClass)),
      m_connection(std::make_unique<Connection>())
{
    if (missing().isEmpty())
        m_connection->display = XOpenDisplay(nullptr);
}

TerminalWindow::~TerminalWindow()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString TerminalWindow::missing() const
{
    const QString display = TestEnvironment::missingDisplay();
    if (!display.isEmpty())
        return display;
    if (QStandardPaths::findExecutable(m_program).isEmpty())
        return m_program + QStringLiteral(" is not installed (tools/bootstrap installs it)");
    return {};
}

bool TerminalWindow::open(int timeoutMs)
{
    if (!m_connection->display)
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Cyrillic passes through the terminal only in a UTF-8 locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_program, m_arguments);
    // Each of the three waits gets the full timeoutMs, so a call with 5000 can take about 15
    // seconds.
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    Window window = 0;
    if (!QTest::qWaitFor([&] { return (window = findWindow()) != 0; }, timeoutMs))
        return false;
    m_window = window;
    Display* display = m_connection->display;
    // The X server refuses focus to a window that is not viewable, and Xlib's default handler ends
    // the process on such an error, so this comes after the wait for the window.
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return QTest::qWaitFor([&] { return hasFocus(); }, timeoutMs);
}

bool TerminalWindow::hasFocus() const
{
    if (!m_connection->display || m_window == 0)
        return false;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(m_connection->display, &focus, &revertTo);
    return focus == m_window;
}

unsigned long TerminalWindow::findWindow() const
{
    Display* display = m_connection->display;
    return MappedWindows::find(display, [&](Window window) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) == 0)
            return false;
        // The comparison comes before the XFree calls because it reads one of the strings they
        // release. WM_CLASS holds a name and a class, such as xterm and XTerm, and only the second
        // is compared.
        const bool ours = hint.res_class && m_windowClass == QString::fromLocal8Bit(hint.res_class);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return ours;
    });
}
