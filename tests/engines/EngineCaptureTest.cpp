/*
 * Checks how a capture start and the microphone state inform each other, and how a stop overtakes
 * a start. The first part runs a table of scripted permission readings and failed opens through
 * EngineCapture, with a fake processor in place of a device. The second holds a start inside its
 * permission reading while the engine is told to stop. Readings and preloads may run on the
 * engine's thread pool, so the tests drain that pool before they compare counts.
 */
#include "Murlowe/engines/EngineCapture.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/MicrophoneAccess.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/CapturingEngine.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/ManualScheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <future>
#include <gtest/gtest.h>

namespace {

enum class Outcome { captures, refused, captureError };

// One row: the script for the fake parts first, then what the start must show. Attempts count the
// opens tried on the fake device, and readingsTaken counts calls to the permission reader.
struct Start {
    const char* name;
    std::deque<PermissionState> readings; // in turn; the last one repeats
    int failedOpens;                      // the capture opens after this many attempts
    Outcome outcome;
    int attempts;
    int readingsTaken;
    PermissionState after;
};

class CaptureStart : public testing::TestWithParam<Start> {};

// The capture asks the microphone state before it starts and tells it what the start showed; every
// reading that may open a stream runs off the main thread.
TEST_P(CaptureStart, LearnsTheGrantFromTheCaptureItself)
{
    const Start& start = GetParam();
    // A copy, because the reader takes entries off the front and the table row is const.
    std::deque<PermissionState> readings = start.readings;
    std::atomic<int> taken{0};
    // The reader below may run on another thread, so what it shares with the test's final checks
    // is atomic.
    std::atomic<bool> readOnMainThread{false};
    ManualScheduler scheduler;
    MicrophoneAccess microphone({.read =
                                     [&] {
                                         // Once set, the flag stays set, so a single reading on
                                         // the main thread fails the test even if later ones run
                                         // elsewhere.
                                         readOnMainThread =
                                             readOnMainThread || QThread::currentThread() ==
                                                                     QCoreApplication::instance()->thread();
                                         ++taken;
                                         const PermissionState state = readings.front();
                                         // The last entry is kept, so the queue is never empty and
                                         // an extra reading repeats it; the count still exposes
                                         // that reading.
                                         if (readings.size() > 1)
                                             readings.pop_front();
                                         return PermissionReading{state, PermissionIssue::none};
                                     },
                                 .scheduler = scheduler});
    auto processor = std::make_unique<FakeAudioProcessor>();
    // The capture takes ownership of the processor, so this reference is valid for as long as the
    // capture lives.
    FakeAudioProcessor& fake = *processor;
    fake.failuresBeforeSuccess = start.failedOpens;
    EngineCapture::Services services = EngineCapture::reportingTo(microphone);
    services.inputDevice = [] { return std::optional<QByteArray>("chosen"); };
    // No pause, so a row with six failed opens does not wait in real time.
    services.settleDelay = std::chrono::milliseconds(0);
    EngineCapture capture(std::move(processor), services);

    std::atomic<int> preloads{0};
    Outcome outcome = Outcome::captures;
    try {
        // The start reports its failure by throwing from this call, and the type of the exception
        // tells a refusal from a device error.
        capture.start(capture.requestStart(), [&] { ++preloads; });
    } catch (const FailureOf<WhisperCoreMLBridgeError>&) {
        outcome = Outcome::refused;
    } catch (const FailureOf<AudioCaptureError>& failure) {
        EXPECT_EQ(failure.error().value(), AudioCaptureError::Case::startFailed);
        outcome = Outcome::captureError;
    }
    // A preload may still be running when start() returns; without this wait its count could be
    // read too early.
    EngineExecutor::pool()->waitForDone();

    EXPECT_EQ(outcome, start.outcome);
    EXPECT_EQ(int(fake.startedDevices.size()), start.attempts);
    EXPECT_EQ(taken, start.readingsTaken);
    EXPECT_EQ(microphone.state(), start.after);
    EXPECT_EQ(capture.isRecording(), start.outcome == Outcome::captures);
    // A microphone denied before the capture is tried starts nothing, not even the model's load.
    EXPECT_EQ(preloads, start.attempts > 0 ? 1 : 0);
    EXPECT_FALSE(readOnMainThread);

    if (start.outcome == Outcome::captures) {
        // Known granted now: the next start reads nothing.
        capture.stop();
        capture.start(capture.requestStart(), [] {});
        EXPECT_EQ(taken, start.readingsTaken);
        // The callbacks refer to locals of this test, so the pool has to be idle before they go
        // out of scope.
        EngineExecutor::pool()->waitForDone();
    }
}

// As many failures as the capture makes attempts, so no open succeeds and the start gives up.
constexpr int kAllAttempts = 6;

// The last two rows differ just in the second reading, taken after six failed opens. If it says
// denied, the failure becomes a refusal and the state denied; if it still says undetermined, the
// start keeps its own error and the state stays undecided.
const Start kStarts[] = {
    {"NothingKnownReadsOnceThenCaptures",
     {PermissionState::granted},
     0,
     Outcome::captures,
     1,
     1,
     PermissionState::granted},
    {"AnUndecidedMicrophoneIsTried",
     {PermissionState::undetermined},
     0,
     Outcome::captures,
     1,
     1,
     PermissionState::granted},
    {"DeniedBeforeTheCaptureTriesNothing",
     {PermissionState::denied},
     0,
     Outcome::refused,
     0,
     1,
     PermissionState::denied},
    {"ACaptureThatCannotOpenOnADeniedMicrophoneIsARefusal",
     {PermissionState::undetermined, PermissionState::denied},
     kAllAttempts,
     Outcome::refused,
     kAllAttempts,
     2,
     PermissionState::denied},
    {"ACaptureThatCannotOpenOtherwiseKeepsItsError",
     {PermissionState::undetermined},
     kAllAttempts,
     Outcome::captureError,
     kAllAttempts,
     2,
     PermissionState::undetermined},
};

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Microphone, CaptureStart, testing::ValuesIn(kStarts),
                         [](const testing::TestParamInfo<Start>& param) {
                             return std::string(param.param.name);
                         });

// Supplies the least a CapturingEngine needs: no model to load and a fixed text for any samples,
// so what the test sees comes from the shared start and stop logic.
class SilentEngine final : public CapturingEngine {
public:
    class Core final : public CapturingEngine::Core {
    public:
        using CapturingEngine::Core::Core;
        void load() override {}
        QString transcribe(const std::vector<float>&) override { return QStringLiteral("text"); }
    };

    explicit SilentEngine(std::shared_ptr<Core> core) : CapturingEngine(std::move(core)) {}
};

// A tap right after launch: the press's start is still taking the first reading of the microphone
// when the release's stop arrives. The stop wins: the start ends cancelled and the microphone stays
// closed.
TEST(CaptureStop, WinsOverAStartStillReadingTheMicrophone)
{
    // Two gates fix the order of events: the first tells the test that the start has reached its
    // reading, the second keeps it there until the stop has been answered.
    std::promise<void> readingBegun;
    std::promise<void> readingMayEnd;
    // A shared future can be copied, which the callback needs in order to be stored in the
    // services.
    std::shared_future<void> mayEnd = readingMayEnd.get_future().share();
    auto processor = std::make_unique<FakeAudioProcessor>();
    FakeAudioProcessor& fake = *processor;
    EngineCapture::Services services;
    services.microphoneGranted = [&, mayEnd] {
        // A promise can be set once, so a second reading would throw here.
        readingBegun.set_value();
        mayEnd.wait();
        return true;
    };
    services.settleDelay = std::chrono::milliseconds(0);
    auto core = std::make_shared<SilentEngine::Core>(std::move(processor), services);
    SilentEngine engine(core);

    QFuture<void> started = engine.startRecording();
    readingBegun.get_future().wait();
    QFuture<QString> stopped = engine.stopAndTranscribe();
    bool toldNothingRecorded = false;
    try {
        // The reading is still held at this point, so the stop has to finish without waiting for
        // the start; if it did wait, the test would hang. Waiting on the future rethrows the
        // stored failure.
        stopped.waitForFinished();
    } catch (const FailureOf<AudioCaptureError>& failure) {
        toldNothingRecorded = failure.error().value() == AudioCaptureError::Case::nothingRecorded;
    }
    // Releases the reading with a grant, so the cancelled result comes from the earlier stop and
    // not from a refusal.
    readingMayEnd.set_value();

    bool cancelled = false;
    try {
        started.waitForFinished();
    } catch (const FailureOf<AudioCaptureError>& failure) {
        cancelled = failure.error().value() == AudioCaptureError::Case::cancelled;
    }
    EngineExecutor::pool()->waitForDone();
    EXPECT_TRUE(toldNothingRecorded);
    EXPECT_TRUE(cancelled);
    // Both sides are checked: the capture's own record and the fake device, which a late start
    // could have left open.
    EXPECT_FALSE(core->capture.isRecording());
    EXPECT_FALSE(fake.capturing);
}

} // namespace
