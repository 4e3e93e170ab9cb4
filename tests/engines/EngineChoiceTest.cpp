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
    Chip chip;
    Engine expected;
    const char* reportName;
};

class EngineChoiceTable : public testing::TestWithParam<ChoiceCase> {};

TEST_P(EngineChoiceTable, PicksByLanguageModelAndProcessor)
{
    const ChoiceCase& c = GetParam();
    const Engine chosen = EngineChoice::choose(c.language, c.russianInstalled, c.chip);
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(EngineChoice::reportName(chosen), c.reportName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineChoiceTable,
    testing::Values(
        ChoiceCase{SpeechLanguage::Ru, true, Chip::AppleSilicon, Engine::russian, "gigaam"},
        ChoiceCase{SpeechLanguage::Ru, true, Chip::Intel, Engine::russian, "gigaam"},
        ChoiceCase{SpeechLanguage::Ru, false, Chip::Intel, Engine::whisperCpp, "whispercpp"},
        ChoiceCase{SpeechLanguage::Ru, false, Chip::AppleSilicon, Engine::multilingual, "multilingual"},
        ChoiceCase{SpeechLanguage::En, true, Chip::Intel, Engine::whisperCpp, "whispercpp"},
        ChoiceCase{SpeechLanguage::En, true, Chip::AppleSilicon, Engine::multilingual, "multilingual"},
        ChoiceCase{SpeechLanguage::Auto, true, Chip::Intel, Engine::whisperCpp, "whispercpp"},
        ChoiceCase{SpeechLanguage::Auto, false, Chip::AppleSilicon, Engine::multilingual, "multilingual"}));

// An engine that only counts its warm-ups, which may fail.
class CountingEngine final : public WhisperBridgeProtocol {
public:
    explicit CountingEngine(bool fails = false) : m_fails(fails) {}
    std::atomic<int> warmUps{0};

    std::function<void()> onWarmUp = [] {};

    QFuture<void> warmUp() override
    {
        ++warmUps;
        onWarmUp();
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
    Chip chip;
    bool whisperCppInstalled;
    bool russianInstalled;
    int processorWarmUps;
    int russianWarmUps;
};

class LaunchWarmUp : public testing::TestWithParam<WarmUpCase> {};

TEST_P(LaunchWarmUp, WarmsWhatIsInstalledAndNeverFails)
{
    const WarmUpCase& c = GetParam();
    auto processorEngine = std::make_shared<CountingEngine>(true);
    auto russian = std::make_shared<CountingEngine>(true);
    QFuture<void> done =
        EngineChoice::warmUp(c.chip, c.whisperCppInstalled, c.russianInstalled, processorEngine, russian);
    EXPECT_NO_THROW(done.waitForFinished());
    EXPECT_EQ(processorEngine->warmUps, c.processorWarmUps);
    EXPECT_EQ(russian->warmUps, c.russianWarmUps);
}

// The program quits during the first engine's warm-up: the next one is not started.
TEST(LaunchWarmUpStopped, EndsBeforeTheNextEngine)
{
    std::atomic_bool stopped = false;
    auto processorEngine = std::make_shared<CountingEngine>();
    auto russian = std::make_shared<CountingEngine>();
    processorEngine->onWarmUp = [&] { stopped = true; };
    QFuture<void> done = EngineChoice::warmUp(Chip::Intel, true, true, processorEngine, russian,
                                              [&] { return stopped.load(); });
    EXPECT_NO_THROW(done.waitForFinished());
    EXPECT_EQ(processorEngine->warmUps, 1);
    EXPECT_EQ(russian->warmUps, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchWarmUp,
                         testing::Values(WarmUpCase{Chip::Intel, true, true, 1, 1},
                                         WarmUpCase{Chip::Intel, false, true, 0, 1},
                                         WarmUpCase{Chip::Intel, false, false, 0, 0},
                                         WarmUpCase{Chip::AppleSilicon, false, false, 1, 0},
                                         WarmUpCase{Chip::AppleSilicon, false, true, 1, 1}));

} // namespace

namespace {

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
