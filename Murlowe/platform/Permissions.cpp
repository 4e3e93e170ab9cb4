#include "Murlowe/platform/Permissions.h"

#include "Murlowe/platform/SoundServerRecording.h"

#include <QAudioDevice>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QVariantMap>
#include <atomic>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace Permissions {
namespace {

constexpr int kReadingSampleRate = 16000;

// Both read by readings and pollers that may run off the main thread.
std::atomic<bool> g_micDeniedThisSession{false};
std::atomic<bool> g_microphoneAskedThisRun{false};

bool isSandboxed()
{
    return QFile::exists(QStringLiteral("/.flatpak-info"));
}

// The sound server's native socket (PulseAudio, or PipeWire's PulseAudio service) accepts a
// connection. A server given by network address is taken as reachable: probing it could hang.
bool soundServerAnswers()
{
    QString path = qEnvironmentVariable("PULSE_SERVER");
    if (!path.isEmpty() && !path.startsWith(QLatin1String("unix:")) && !path.startsWith(u'/'))
        return true;
    if (path.startsWith(QLatin1String("unix:")))
        path = path.mid(5);
    if (path.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = QDir(runtime).filePath(QStringLiteral("pulse/native"));
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(250);
}

// On a connection of its own, as dictation records: the answer is the server's of this moment. An
// empty `source` is the server's default input.
PermissionReading captureReading(const QByteArray& source)
{
    const SoundServerRecording::Opened opened =
        SoundServerRecording::open(source, kReadingSampleRate, [](const char*, std::size_t) {});
    switch (opened.failure) {
    // In use elsewhere is no refusal: the press that finds it so says so.
    case SoundServerRecording::Failure::held:
        return {PermissionState::granted, PermissionIssue::none};
    case SoundServerRecording::Failure::none:
        // A server with no input records what it plays (its output's monitor) by default: no microphone.
        if (source.isEmpty() && opened.source.endsWith(".monitor"))
            return {PermissionState::undetermined, PermissionIssue::noInputDevice};
        return {PermissionState::granted, PermissionIssue::none};
    case SoundServerRecording::Failure::noSource:
        // The input went with a sound server that came back without it, or was unplugged.
        return {PermissionState::undetermined, PermissionIssue::noInputDevice};
    case SoundServerRecording::Failure::refused:
        return {PermissionState::denied, PermissionIssue::captureRefused};
    case SoundServerRecording::Failure::noServer:
    case SoundServerRecording::Failure::failed:
        break;
    }
    return {PermissionState::denied,
            soundServerAnswers() ? PermissionIssue::captureFailed : PermissionIssue::noSoundServer};
}

// A fresh connection per reading: the answer follows the display the session names right now.
class XConnection {
public:
    XConnection() : m_display(XOpenDisplay(nullptr)) {}
    ~XConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return m_display; }

private:
    Display* m_display;
};

int g_xErrors = 0;
int countXError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

// Selecting raw key events on the root window is what the hotkey listener does; an X error here
// means it could not listen.
bool rawKeyEventsSelectable(Display* display)
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success)
        return false;
    unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maskBits, XI_RawKeyPress);
    XISetMask(maskBits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(maskBits)), maskBits};
    g_xErrors = 0;
    const auto previous = XSetErrorHandler(&countXError);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_xErrors == 0;
}

PermissionReading unlessSandboxUndecided(const PermissionReading& reading)
{
    // Inside a sandbox the portal decides; before it is asked, nothing has been refused yet.
    if (reading.state != PermissionState::granted && isSandboxed() && !g_microphoneAskedThisRun)
        return {PermissionState::undetermined, PermissionIssue::sandboxUndecided};
    return reading;
}

PermissionReading sessionDenial()
{
    if (isWaylandSession())
        return {PermissionState::denied, PermissionIssue::waylandSession};
    return {PermissionState::granted, PermissionIssue::none};
}

} // namespace

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
               0;
}

PermissionReading readMicrophone(const QAudioDevice& input)
{
    if (!input.isNull())
        return unlessSandboxUndecided(captureReading(input.id()));
    if (soundServerAnswers())
        return unlessSandboxUndecided({PermissionState::undetermined, PermissionIssue::noInputDevice});
    return unlessSandboxUndecided({PermissionState::denied, PermissionIssue::noSoundServer});
}

PermissionReading readMicrophone()
{
    // The server's own default input, as a capture with no input chosen opens it. Qt's list of inputs
    // is no guide: Qt Multimedia 6.4 drops it for good when the server restarts, and would read no
    // input from then on.
    return unlessSandboxUndecided(captureReading({}));
}

PermissionReading readAccessibility()
{
    if (const PermissionReading session = sessionDenial(); session.state != PermissionState::granted)
        return session;
    const XConnection connection;
    if (!connection.get())
        return {PermissionState::denied, PermissionIssue::noDisplay};
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(connection.get(), &event, &error, &major, &minor))
        return {PermissionState::denied, PermissionIssue::noXTest};
    return {PermissionState::granted, PermissionIssue::none};
}

PermissionReading readInputMonitoring()
{
    if (const PermissionReading session = sessionDenial(); session.state != PermissionState::granted)
        return session;
    const XConnection connection;
    if (!connection.get())
        return {PermissionState::denied, PermissionIssue::noDisplay};
    if (!rawKeyEventsSelectable(connection.get()))
        return {PermissionState::denied, PermissionIssue::noXInput2};
    return {PermissionState::granted, PermissionIssue::none};
}

PermissionState microphone()
{
    return readMicrophone().state;
}

PermissionState accessibility()
{
    return readAccessibility().state;
}

PermissionState inputMonitoring()
{
    return readInputMonitoring().state;
}

bool requestMicrophone()
{
    if (isSandboxed()) {
        // The portal shows its own prompt; the answer shows at the monitor's next reading.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.portal.Device"),
                                                           QStringLiteral("AccessDevice"));
        call << quint32(getpid()) << QStringList{QStringLiteral("microphone")} << QVariantMap{};
        // Sent without waiting: the page stays responsive while the portal asks the user.
        QDBusConnection::sessionBus().send(call);
    }
    g_microphoneAskedThisRun = true;
    return microphone() == PermissionState::granted;
}

bool micDeniedThisSession()
{
    return g_micDeniedThisSession;
}

void setMicDeniedThisSession(bool denied)
{
    g_micDeniedThisSession = denied;
}

bool noteMicrophone(const PermissionReading& reading, RelaunchOnUnblock relaunch)
{
    if (reading.issue == PermissionIssue::captureRefused)
        g_micDeniedThisSession = true;
    if (reading.state != PermissionState::granted)
        return false;
    // A grant seen while no restart was asked for ends the refusal all the same: the stream that read
    // it opened in this process, and a restart remembered for later would come when nobody expects it.
    return g_micDeniedThisSession.exchange(false) && relaunch == RelaunchOnUnblock::yes;
}

} // namespace Permissions
