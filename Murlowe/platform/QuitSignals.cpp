#include "Murlowe/platform/QuitSignals.h"

#include "Murlowe/platform/SystemLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

struct Caught {
    int number;
    const char* name;
};
constexpr std::array<Caught, 3> kCaught{{{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}};

// Read by the handler, which may run on any thread in the middle of anything: it can only write.
volatile sig_atomic_t s_writeEnd = -1;

void onSignal(int number)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to quit.
    [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &byte, 1);
    errno = savedErrno;
}

bool handledHere(int number)
{
    struct sigaction current {};
    return sigaction(number, nullptr, &current) == 0 && current.sa_handler == &onSignal;
}

// The kernel's own action again, for the signals this process took over.
void restoreDefaultActions()
{
    for (const Caught& caught : kCaught)
        if (handledHere(caught.number))
            ::signal(caught.number, SIG_DFL);
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit))
{
    Q_ASSERT(s_writeEnd < 0);
    if (pipe2(m_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        SystemLog::warning(
            QStringLiteral("Murlowe: SIGTERM and Ctrl+C will end the program without its quit (%1)")
                .arg(qt_error_string(errno)));
        m_pipe = {-1, -1};
        return;
    }
    s_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::received);
    for (const Caught& caught : kCaught) {
        struct sigaction previous {};
        sigaction(caught.number, nullptr, &previous);
        // A signal ignored at the start stays ignored: "nohup murlowe" outlives its terminal.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND: a second one kills even before the GUI thread has read the first.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(caught.number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    restoreDefaultActions();
    s_writeEnd = -1;
    for (const int end : m_pipe)
        if (end >= 0)
            ::close(end);
}

void QuitSignals::received()
{
    int first = 0;
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        if (first == 0)
            first = byte;
    if (first == 0)
        return;
    restoreDefaultActions();
    m_notifier->setEnabled(false);
    for (const Caught& caught : kCaught)
        if (caught.number == first)
            SystemLog::write(QStringLiteral("Murlowe: quitting on ") + QLatin1String(caught.name));
    m_quit();
}
