/*
 * Checks which speech engine is picked for a language, which engines are warmed at launch, and
 * what the mock engine answers. The choice is a plain table of inputs and results. The warm-up
 * tests pass in two counting engines, whose counts show what was started even when a warm-up fails
 * or the program stops halfway.
 */
#include "Murlowe/engines/EngineChoice.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/MockWhisperBridge.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"

#include <QtConcurrent>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using EngineChoice::Engine;

struct ChoiceCase {
    SpeechLanguage language;
    bool russianInstalled;
    Engine expected;
    const char* reportName;
};

class EngineChoiceTable : public testing::TestWithParam<ChoiceCase> {};

// The processor plays no part: every one of them takes the whisper.cpp road.
TEST_P(EngineChoiceTable, PicksByLanguageAndRussianModel)
{
    const ChoiceCase& c = GetParam();
    const Engine chosen = EngineChoice::choose(c.language, c.russianInstalled);
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(EngineChoice::reportName(chosen), c.reportName);
}

// The Russian engine needs both the Russian language and its installed model: Ru without the model
// falls back to whisper.cpp, and so does Auto with the model present.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineChoiceTable,
    testing::Values(ChoiceCase{SpeechLanguage::Ru, true, Engine::russian, "gigaam"},
                    ChoiceCase{SpeechLanguage::Ru, false, Engine::whisperCpp, "whispercpp"},
                    ChoiceCase{SpeechLanguage::En, true, Engine::whisperCpp, "whispercpp"},
                    ChoiceCase{SpeechLanguage::Auto, true, Engine::whisperCpp, "whispercpp"},
                    ChoiceCase{SpeechLanguage::Auto, false, Engine::whisperCpp, "whispercpp"}));

// An engine that only counts its warm-ups, which may fail.
class CountingEngine final : public WhisperBridgeProtocol {
public:
    explicit CountingEngine(bool fails = false) : m_fails(fails) {}
    // Atomic, since the warm-ups may be started from a thread other than the test's.
    std::atomic<int> warmUps{0};

    // Runs inside warmUp(), before its future is returned, so a test can change the state while
    // this engine is still warming.
    std::function<void()> onWarmUp = [] {};

    QFuture<void> warmUp() override
    {
        ++warmUps;
        onWarmUp();
        // The flag is copied into the task, which therefore does not touch the engine after
        // warmUp() returns. A failure thrown there travels in the future to whoever waits on it.
        return QtConcurrent::run([fails = m_fails] {
            if (fails)
                throwFailure(WhisperCppBridgeError::loadFailed());
        });
    }
    QFuture<void> startRecording() override { return QtFuture::makeReadyFuture(); }
    QFuture<QString> stopAndTranscribe() override { return QtFuture::makeReadyFuture(QString()); }
    void shutdown() override {}

private:
    bool m_fails;
};

struct WarmUpCase {
    bool whisperCppInstalled;
    bool russianInstalled;
    int whisperCppWarmUps;
    int russianWarmUps;
};

class LaunchWarmUp : public testing::TestWithParam<WarmUpCase> {};

TEST_P(LaunchWarmUp, WarmsWhatIsInstalledAndNeverFails)
{
    const WarmUpCase& c = GetParam();
    // Both engines fail, so the row with both installed also shows that the first failure does not
    // keep the second from being warmed.
    auto whisperCpp = std::make_shared<CountingEngine>(true);
    auto russian = std::make_shared<CountingEngine>(true);
    QFuture<void> done = EngineChoice::warmUp(c.whisperCppInstalled, c.russianInstalled, whisperCpp, russian);
    // Waiting rethrows a failure held by the future, so this line fails if an engine's error gets
    // through.
    EXPECT_NO_THROW(done.waitForFinished());
    EXPECT_EQ(whisperCpp->warmUps, c.whisperCppWarmUps);
    EXPECT_EQ(russian->warmUps, c.russianWarmUps);
}

// The program quits during the first engine's warm-up: the next one is not started.
TEST(LaunchWarmUpStopped, EndsBeforeTheNextEngine)
{
    std::atomic_bool stopped = false;
    auto whisperCpp = std::make_shared<CountingEngine>();
    auto russian = std::make_shared<CountingEngine>();
    // The flag is set after the first engine has started, so that one still counts 1 and the check
    // before the second must see the change.
    whisperCpp->onWarmUp = [&] { stopped = true; };
    QFuture<void> done =
        EngineChoice::warmUp(true, true, whisperCpp, russian, [&] { return stopped.load(); });
    EXPECT_NO_THROW(done.waitForFinished());
    EXPECT_EQ(whisperCpp->warmUps, 1);
    EXPECT_EQ(russian->warmUps, 0);
}

// The counts follow the installed flags one to one: with just the Russian model present,
// whisper.cpp stays at 0 and the Russian engine reaches 1.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchWarmUp,
                         testing::Values(WarmUpCase{true, true, 1, 1}, WarmUpCase{false, true, 0, 1},
                                         WarmUpCase{false, false, 0, 0}, WarmUpCase{true, false, 1, 0}));

} // namespace

namespace {

// A stop without a recording answers with an empty text. After a start and a shutdown the answer
// is the same, which shows that the shutdown dropped the recording; without it the stop would have
// had one to answer.
TEST(MockWhisperBridge, AnswersOnlyARecordingAndShutdownEndsIt)
{
    MockWhisperBridge mock;
    QFuture<QString> idle = mock.stopAndTranscribe();
    EXPECT_TRUE(idle.isFinished()); // at once, without the pretend decoding time
    EXPECT_EQ(idle.result(), QString());
    mock.startRecording().waitForFinished();
    mock.shutdown();
    EXPECT_EQ(mock.stopAndTranscribe().result(), QString());
    EXPECT_EQ(MockWhisperBridge::mockPhrases().size(), 5);
}

} // namespace
