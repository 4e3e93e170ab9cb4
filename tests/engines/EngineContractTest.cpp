#include "Murlowe/downloads/ModelDownloader.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/engines/SherpaGigaAMHarness.h"
#include "tests/engines/TestArchive.h"
#include "tests/engines/WhisperCoreMLHarness.h"
#include "tests/engines/WhisperCppHarness.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// What every speech engine promises the dictation, run over the three engines: a stop with nothing
// recorded gives no text and loads nothing, and callers warming an engine up together share one
// load, after which it recognises. Each engine says how its load shows in the log and what it
// recognises.
namespace {

class WhisperCppEngine : public WhisperCppHarness {
public:
    static constexpr const char* kName = "WhisperCpp";
    static constexpr const char* kLoaded = "Murlowe whisper.cpp: модель загружена за ";

    void install()
    {
        installTinyModel();
        ASSERT_TRUE(m_locations.isWhisperCppInstalled());
    }
    void expectNothingFetched() {}
    // No model at all: a capture does not reach the load either.
    void expectNothingLoadedAfterAnEmptyRecording() { EXPECT_TRUE(m_log.lines().isEmpty()); }
    void expectRecognises()
    {
        for (SpeechLanguage language : {SpeechLanguage::Ru, SpeechLanguage::En, SpeechLanguage::Auto}) {
            Whisper::setLanguage(language);
            const QString text = dictate(tone(1.0));
            EXPECT_EQ(text, text.trimmed());
        }
        EXPECT_EQ(m_log.matching("модель загружена").size(), 1);
    }
};

class SherpaGigaAMEngine : public SherpaGigaAMHarness {
public:
    static constexpr const char* kName = "SherpaGigaAM";
    static constexpr const char* kLoaded = "Murlowe ru-engine warmUp: success in ";

    void expectNothingFetched() {}
    // The capture start loads in the background; the empty stop neither waits for nor needs it.
    void expectNothingLoadedAfterAnEmptyRecording() {}
    void expectRecognises()
    {
        EXPECT_EQ(m_log.matching("Murlowe ru-engine warmUp: start").size(), 1);
        EXPECT_EQ(dictate(tone(1.0)), "Привет мир");
        EXPECT_EQ(dictate(tone(0.005)), "Привет мир");
        EXPECT_EQ(m_log.matching("warmUp: start").size(), 1);
    }
};

class WhisperCoreMLEngine : public WhisperCoreMLHarness {
public:
    static constexpr const char* kName = "WhisperCoreML";
    static constexpr const char* kLoaded = "Murlowe warmUp: success in ";

    // The model comes with the first load, from the server.
    void install()
    {
        m_server.serve(ModelDownloader::modelArchiveKey,
                       {.body = TestArchive::build(TestArchive::Format::Zip,
                                                   {{"Multilingual/ggml-large-v3.bin", tinyModelBytes()}})});
    }
    void expectNothingFetched() { EXPECT_EQ(m_server.requestCount(ModelDownloader::modelArchiveKey), 0); }
    // The capture start loads in the background, as the Russian engine's does.
    void expectNothingLoadedAfterAnEmptyRecording() {}
    void expectRecognises()
    {
        const QString text = dictate(tone(1.0));
        EXPECT_EQ(text, text.trimmed());
        EXPECT_EQ(m_server.requestCount(ModelDownloader::modelArchiveKey), 1);
    }
};

template <typename Engine> class EngineContract : public testing::Test, protected Engine {
protected:
    void SetUp() override { ASSERT_TRUE(this->m_data.isValid()); }
};

struct EngineName {
    template <typename Engine> static std::string GetName(int) { return Engine::kName; }
};

using Engines = testing::Types<WhisperCppEngine, SherpaGigaAMEngine, WhisperCoreMLEngine>;
TYPED_TEST_SUITE(EngineContract, Engines, EngineName);

TYPED_TEST(EngineContract, NothingToRecogniseReturnsEmptyWithoutLoading)
{
    EXPECT_EQ(this->engine().stopAndTranscribe().result(), QString());
    EXPECT_TRUE(this->m_log.lines().isEmpty());
    EXPECT_EQ(this->m_processor->stopGeneration(), 0u); // a stop without a recording leaves capture alone
    this->expectNothingFetched();
    EXPECT_EQ(this->dictate({}), QString());
    this->expectNothingLoadedAfterAnEmptyRecording();
}

TYPED_TEST(EngineContract, WarmUpsTogetherShareOneLoadThenItRecognises)
{
    this->install();
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
    std::vector<QFuture<void>> warmUps;
    for (int i = 0; i < 3; ++i)
        warmUps.push_back(this->engine().warmUp());
    for (QFuture<void>& warmUp : warmUps)
        warmUp.waitForFinished();
    const QStringList loads = this->m_log.matching(TypeParam::kLoaded);
    ASSERT_EQ(loads.size(), 1) << this->m_log.lines().join('\n').toStdString();
    EXPECT_TRUE(loads.first().endsWith(" ms"));

    this->expectRecognises();
    EXPECT_EQ(this->m_log.matching(TypeParam::kLoaded).size(), 1);
}

} // namespace
