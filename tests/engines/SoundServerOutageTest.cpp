#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/platform/Permissions.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestEnvironment.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <gtest/gtest.h>

// The real sound server going away and coming back under the microphone's readers and a capture,
// in an environment of its own (every other test there would lose the server too).
namespace {

constexpr int kWaitMs = 10'000;
const PermissionReading kGranted{PermissionState::granted, PermissionIssue::none};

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

} // namespace
