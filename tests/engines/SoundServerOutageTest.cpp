#include "Murlowe/base/Failure.h"
#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/dictation/AudioCapture.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/EngineCapture.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/platform/Permissions.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestEnvironment.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

// The real sound server going away and coming back under the microphone's readers and a capture,
// in an environment of its own (every other test there would lose the server too).
namespace {

constexpr int kWaitMs = 10'000;
const PermissionReading kGranted{PermissionState::granted, PermissionIssue::none};

// The real capture, counting the starts tried on it.
class CountedCapture final : public AudioProcessor {
public:
    std::atomic<int> starts{0};

    void startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken) override
    {
        ++starts;
        m_capture.startCapture(deviceId, startToken);
    }
    void stopRecording() override { m_capture.stopRecording(); }
    void purge(std::size_t keepLast) override { m_capture.purge(keepLast); }
    std::vector<float> samples() const override { return m_capture.samples(); }
    std::uint64_t stopGeneration() const override { return m_capture.stopGeneration(); }
    bool waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay) override
    {
        return m_capture.waitUnlessStopped(startToken, delay);
    }

private:
    AudioCapture m_capture;
};

class SoundServerOutage : public testing::Test {
protected:
    void SetUp() override
    {
        MURLOWE_REQUIRE(SoundServer::missing());
        Permissions::setMicDeniedThisSession(false);
    }
    void TearDown() override
    {
        Permissions::setMicDeniedThisSession(false);
        EngineExecutor::pool()->waitForDone();
    }

    // Reads in the background, as the program's microphone watch does, and waits for an answer that
    // `wanted` accepts.
    static bool readUntil(MicrophoneAccess& microphone, const std::function<bool(PermissionReading)>& wanted)
    {
        return QTest::qWaitFor(
            [&] {
                microphone.refresh();
                return wanted(microphone.reading());
            },
            kWaitMs);
    }

    ManualScheduler m_scheduler;
};

// The microphone the program knew goes with the server, which comes back without it; the input is
// loaded a few seconds later. Nothing here was a refusal: the home screen, whose monitor restarts
// the program when a refused microphone is let through, must not restart it.
TEST_F(SoundServerOutage, TheServerBackWithoutTheMicrophoneRestartsNothingWhenItComes)
{
    const QAudioDevice known = QMediaDevices::defaultAudioInput();
    ASSERT_EQ(known.id(), QByteArray("murlowe_virtual_mic"));
    MicrophoneAccess microphone(
        {.read = [known] { return Permissions::readMicrophone(known); }, .scheduler = m_scheduler});
    int relaunches = 0;
    PermissionsMonitor home(
        {.read = [&] { return PermissionReadings::of(microphone.reading(), kGranted, kGranted); },
         .scheduler = m_scheduler,
         .relaunch = [&] { ++relaunches; }});
    home.setAutoRelaunchOnMicUnblock(true);
    home.start();
    const auto step = [&](const std::function<bool(PermissionReading)>& wanted) {
        const bool reached = readUntil(microphone, wanted);
        home.refresh();
        return reached;
    };
    ASSERT_TRUE(step([](PermissionReading reading) { return reading == kGranted; }));

    ASSERT_TRUE(SoundServer::kill());
    EXPECT_TRUE(
        step([](PermissionReading reading) { return reading.issue == PermissionIssue::noSoundServer; }));
    ASSERT_TRUE(SoundServer::bringBackWithoutMicrophone());
    EXPECT_TRUE(
        step([](PermissionReading reading) { return reading.issue != PermissionIssue::noSoundServer; }));
    EXPECT_EQ(microphone.reading(),
              (PermissionReading{PermissionState::undetermined, PermissionIssue::noInputDevice}));
    EXPECT_FALSE(Permissions::micDeniedThisSession());

    ASSERT_TRUE(SoundServer::loadMicrophone());
    EXPECT_TRUE(step([](PermissionReading reading) { return reading == kGranted; }));
    EXPECT_EQ(relaunches, 0) << "the program restarted itself when its microphone came back";
    EXPECT_TRUE(home.isPolling());
}

// A press with the server down: the start gives up after its first try and reads the microphone as
// blocked by the missing server, rather than keep the recording indicator up through every retry.
TEST_F(SoundServerOutage, ACaptureWithNoServerFailsAtItsFirstTry)
{
    MicrophoneAccess microphone(
        {.read = [] { return MicrophoneAccess::readChosenMicrophone(QStringLiteral("builtin")); },
         .scheduler = m_scheduler});
    auto processor = std::make_unique<CountedCapture>();
    CountedCapture& counted = *processor;
    EngineCapture::Services services = EngineCapture::reportingTo(microphone);
    services.inputDevice = [] { return std::nullopt; };
    services.settleDelay = std::chrono::milliseconds(0);
    EngineCapture capture(std::move(processor), services);
    // A dictation before the outage: the microphone is known to work.
    capture.start(capture.requestStart(), [] {});
    capture.stop();
    ASSERT_EQ(microphone.reading(), kGranted);

    ASSERT_TRUE(SoundServer::kill());
    const int before = counted.starts;
    bool refused = false;
    try {
        capture.start(capture.requestStart(), [] {});
        ADD_FAILURE() << "the capture started with no sound server";
    } catch (const FailureOf<WhisperCoreMLBridgeError>&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(counted.starts - before, 1) << "a start with no sound server was tried again";
    EXPECT_EQ(microphone.reading(),
              (PermissionReading{PermissionState::denied, PermissionIssue::noSoundServer}));
    EXPECT_FALSE(capture.isRecording());
    ASSERT_TRUE(SoundServer::bringBack());
}

} // namespace
