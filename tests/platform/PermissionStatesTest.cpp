/*
 * Checks the states and reasons Permissions reports for pasting, hotkeys and the microphone, by
 * changing what the process sees of its desktop. The session tests set the display variables for
 * each case, if need be to an Xvfb of their own, then compare the full readings and the plain
 * states. The microphone tests read a virtual device, pass an empty one, or point PULSE_SERVER at
 * a socket that never replies. Tests whose surroundings are absent skip.
 */
#include "Murlowe/platform/Permissions.h"
#include "Murlowe/platform/SoundServerRecording.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TestEnvironment.h"

#include <QAudioDevice>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace {

// An X server of its own with some extensions switched off (a server cannot run without XInput, so
// only XTEST can be missing); it reports its display number itself.
class OwnXServer {
public:
    // Failure shows as an empty display(): no Xvfb on the path, no start within 5 s, or no display
    // number within 10 s. Callers test for that before using it.
    explicit OwnXServer(const QStringList& disabledExtensions)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // Without -noreset the server regenerates whenever its last client leaves, and a connection
        // made meanwhile is refused: every reading here opens and closes one.
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-noreset"),   QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"),        QStringLiteral("-screen"),
                              QStringLiteral("0"),          QStringLiteral("320x240x24")};
        for (const QString& extension : disabledExtensions)
            arguments << QStringLiteral("-extension") << extension;
        m_server.start(xvfb, arguments);
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray number;
        // With -displayfd 1 the server picks a free display and writes its number and a newline to
        // standard output once it is ready. The output may come in pieces, so it is gathered until
        // the newline; a server that exits ends the wait early.
        const bool reported = QTest::qWaitFor(
            [&] {
                number += m_server.readAllStandardOutput();
                return number.endsWith('\n') || m_server.state() == QProcess::NotRunning;
            },
            10000);
        if (!reported || number.trimmed().isEmpty())
            return;
        // The output "99\n" becomes ":99".
        m_display = ":" + number.trimmed();
    }
    // Waits for the exit because destroying a QProcess that still runs kills it, and a killed
    // server leaves its lock file and socket behind.
    ~OwnXServer()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    const QByteArray& display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

struct Session {
    const char* name;
    QStringList disabledExtensions; // of a server of the test's own; empty: the test desktop's
    bool wayland;
    bool noDisplay;
    PermissionReading accessibility;
    PermissionReading inputMonitoring;
};

class Sessions : public testing::TestWithParam<Session> {};

TEST_P(Sessions, GrantThePasteAndTheHotkeyOnlyWhereX11CanDoThem)
{
    MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
    const Session& session = GetParam();
    // Declared before the scoped variables and so destroyed after them: DISPLAY names a running
    // server for as long as its override lasts.
    std::unique_ptr<OwnXServer> server;
    std::optional<QByteArray> display = qgetenv("DISPLAY");
    if (!session.disabledExtensions.isEmpty()) {
        server = std::make_unique<OwnXServer>(session.disabledExtensions);
        if (server->display().isEmpty())
            GTEST_SKIP() << "Xvfb could not be started here";
        display = server->display();
    }
    if (session.noDisplay)
        display.reset();
    const ScopedVariable displayVariable("DISPLAY", display);
    const ScopedVariable waylandVariable(
        "WAYLAND_DISPLAY", session.wayland ? std::optional<QByteArray>("wayland-0") : std::nullopt);
    const ScopedVariable sessionType("XDG_SESSION_TYPE", std::nullopt);

    EXPECT_EQ(Permissions::readAccessibility(), session.accessibility);
    EXPECT_EQ(Permissions::readInputMonitoring(), session.inputMonitoring);
    EXPECT_EQ(Permissions::accessibility(), session.accessibility.state);
    EXPECT_EQ(Permissions::inputMonitoring(), session.inputMonitoring.state);
}

constexpr PermissionReading kGranted{PermissionState::granted, PermissionIssue::none};
constexpr PermissionReading denied(PermissionIssue issue)
{
    return {PermissionState::denied, issue};
}

// Without XTEST only pasting is denied; the hotkeys stay granted. In the Wayland row DISPLAY still
// names a working X server, so the Wayland session has to win over it.
const Session kSessions[] = {
    {"X11", {}, false, false, kGranted, kGranted},
    {"X11WithoutXTest", {QStringLiteral("XTEST")}, false, false, denied(PermissionIssue::noXTest), kGranted},
    {"Wayland",
     {},
     true,
     false,
     denied(PermissionIssue::waylandSession),
     denied(PermissionIssue::waylandSession)},
    {"NoDisplay", {}, false, true, denied(PermissionIssue::noDisplay), denied(PermissionIssue::noDisplay)},
};

INSTANTIATE_TEST_SUITE_P(Permissions, Sessions, testing::ValuesIn(kSessions),
                         [](const testing::TestParamInfo<Session>& param) {
                             // This becomes part of the test's name, so each must be unique and
                             // hold only letters, digits or underscores.
                             return std::string(param.param.name);
                         });

TEST(Microphone, TheVirtualMicrophoneIsGranted)
{
    if (TestEnvironment::microphonePipe().isEmpty())
        GTEST_SKIP() << "no virtual microphone: run inside tools/test-env";
    EXPECT_EQ(Permissions::readMicrophone(),
              (PermissionReading{PermissionState::granted, PermissionIssue::none}));
    EXPECT_TRUE(Permissions::requestMicrophone());
}

TEST(Microphone, NoInputDeviceIsNotADenial)
{
    if (TestEnvironment::microphonePipe().isEmpty())
        GTEST_SKIP() << "no sound server: run inside tools/test-env";
    EXPECT_EQ(Permissions::readMicrophone(QAudioDevice()),
              (PermissionReading{PermissionState::undetermined, PermissionIssue::noInputDevice}));
}

// A sound server that takes the connection and never answers (stopped, or stuck): the recording
// gives up within its limit instead of holding the microphone's watch, or a press, for ever.
TEST(Microphone, ARecordingGivesUpOnAServerThatNeverAnswers)
{
    QTemporaryDir folder;
    QLocalServer silent;
    // Nothing here serves the connection, yet the kernel completes it for a listening socket: the
    // client gets through and then waits for a reply.
    ASSERT_TRUE(silent.listen(folder.filePath(QStringLiteral("native"))));
    const ScopedVariable server("PULSE_SERVER", ("unix:" + silent.fullServerName()).toUtf8());
    // Shared with the thread, which may outlive this test: on a timeout the test returns while
    // open() still runs, and a promise on the stack would be gone by the time the thread sets it.
    auto opened = std::make_shared<std::promise<SoundServerRecording::Failure>>();
    std::future<SoundServerRecording::Failure> failure = opened->get_future();
    // Detached: a recording that never gives up must fail the test, not hang it.
    std::thread([opened] {
        opened->set_value(SoundServerRecording::open({}, 16000, [](const char*, std::size_t) {}).failure);
    }).detach();
    ASSERT_EQ(failure.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the recording waited on the silent server for 30 s";
    // Giving up on a silent server is told as noServer, not as a failure of its own.
    EXPECT_EQ(failure.get(), SoundServerRecording::Failure::noServer);
}

// Run by CTest with PULSE_SERVER pointing nowhere.
TEST(NoSoundServer, TheMicrophoneIsDeniedAndSaysWhy)
{
    if (qEnvironmentVariableIsEmpty("MURLOWE_TEST_NO_SOUND_SERVER"))
        GTEST_SKIP() << "needs the run without a sound server";
    const PermissionReading reading = Permissions::readMicrophone();
    EXPECT_EQ(reading, (PermissionReading{PermissionState::denied, PermissionIssue::noSoundServer}));
}

} // namespace
