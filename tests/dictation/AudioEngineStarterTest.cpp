/*
 * Checks the retry loop of startWithRetry() against a fake processor that records each start and
 * each wait, so the schedule can be compared exactly. The fake is told how many starts fail, with
 * which error, and what happens during a wait. The stop generation is read before each call and
 * passed in as a token, so a stop made during the retries can be told from one made earlier.
 */
#include "Murlowe/dictation/AudioEngineStarter.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "tests/support/FakeAudioProcessor.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Returns the caught error whole, so tests can compare its detail as well as its case. If nothing
// is thrown, the test has already failed and the returned value is only a filler.
AudioCaptureError thrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FailureOf<AudioCaptureError>& failure) {
        return failure.error();
    }
    ADD_FAILURE() << "nothing was thrown";
    return AudioCaptureError(AudioCaptureError::Case::startFailed);
}

TEST(AudioEngineStarter, RetriesUntilTheStartSucceeds)
{
    FakeAudioProcessor processor;
    // Two failures mean three starts with a wait between each pair: 150 ms, then 300 ms. There is
    // no wait before the first start or after the last.
    processor.failuresBeforeSuccess = 2;
    AudioEngineStarter::startWithRetry(processor, QByteArray("mic-1"), processor.stopGeneration());
    EXPECT_EQ(processor.startedDevices.size(), 3u);
    EXPECT_EQ(processor.startedDevices.back(), QByteArray("mic-1"));
    EXPECT_EQ(processor.waits, (std::vector<milliseconds>{milliseconds(150), milliseconds(300)}));
    EXPECT_TRUE(processor.capturing);
}

TEST(AudioEngineStarter, ThrowsTheSixthErrorAfterFiveWaits)
{
    FakeAudioProcessor processor;
    // More failures than the loop has tries, so it has to give up by itself.
    processor.failuresBeforeSuccess = 100;
    const AudioCaptureError error = thrownBy(
        [&] { AudioEngineStarter::startWithRetry(processor, std::nullopt, processor.stopGeneration()); });
    // The detail "6" shows that the error of the last start is thrown, not that of the first.
    EXPECT_EQ(error, AudioCaptureError(AudioCaptureError::Case::startFailed, QStringLiteral("6")));
    EXPECT_EQ(processor.startedDevices.size(), 6u);
    EXPECT_EQ(processor.waits,
              (std::vector<milliseconds>{milliseconds(150), milliseconds(300), milliseconds(500),
                                         milliseconds(800), milliseconds(1200)}));
}

// No sound server, or an input another program holds: nothing a retry within seconds would mend.
TEST(AudioEngineStarter, NoSoundServerOrABusyInputIsNotTriedAgain)
{
    for (const AudioCaptureError::Case failure :
         {AudioCaptureError::Case::noSoundServer, AudioCaptureError::Case::deviceBusy}) {
        FakeAudioProcessor processor;
        // Enough failures for every retry, so a single start shows that the kind of error ended
        // the loop.
        processor.failuresBeforeSuccess = 100;
        processor.failure = failure;
        const AudioCaptureError error = thrownBy(
            [&] { AudioEngineStarter::startWithRetry(processor, std::nullopt, processor.stopGeneration()); });
        EXPECT_EQ(error.value(), failure);
        EXPECT_EQ(processor.startedDevices.size(), 1u);
        EXPECT_TRUE(processor.waits.empty());
    }
}

TEST(AudioEngineStarter, AStopDuringTheRetriesEndsThemWithoutCapture)
{
    FakeAudioProcessor processor;
    processor.failuresBeforeSuccess = 1;
    // The stop arrives inside the first wait. Only one failure is set, so a second start would
    // succeed; it must not be tried, and the caller gets cancelled instead of the earlier start
    // error.
    processor.onWait = [&] { processor.stopRecording(); };
    const AudioCaptureError error = thrownBy(
        [&] { AudioEngineStarter::startWithRetry(processor, std::nullopt, processor.stopGeneration()); });
    EXPECT_EQ(error.value(), AudioCaptureError::Case::cancelled);
    EXPECT_EQ(processor.startedDevices.size(), 1u);
    EXPECT_FALSE(processor.capturing);
}

} // namespace
