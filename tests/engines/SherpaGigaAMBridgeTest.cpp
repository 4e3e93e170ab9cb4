#include "Murlowe/engines/SherpaGigaAMBridge.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelDownloaderError.h"
#include "Murlowe/engines/SherpaGigaAMError.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyTransducerModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

using Variant = TinyTransducerModel::Variant;

class SherpaGigaAMBridgeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_data.isValid()); }
    // A background load started by a capture may still use the downloader of this fixture.
    void TearDown() override { EngineExecutor::pool()->waitForDone(); }

    // Puts the tiny model's files in the engine's folder under the names it loads.
    void install(Variant variant = Variant::Complete)
    {
        MURLOWE_REQUIRE(TinyTransducerModel::missingGenerator());
        const QString fault =
            TinyTransducerModel::installAsRussianModel(m_locations.russianFolder(), variant);
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    }

    SherpaGigaAMBridge& engine()
    {
        if (!m_engine) {
            auto processor = std::make_unique<FakeAudioProcessor>();
            m_processor = processor.get();
            SherpaGigaAMBridge::Options options;
            options.capture.settleDelay = std::chrono::milliseconds(0);
            options.onDecoding = [this] {
                if (m_onDecoding)
                    m_onDecoding();
            };
            m_engine = std::make_unique<SherpaGigaAMBridge>(m_downloader, std::move(processor), options);
        }
        return *m_engine;
    }

    QString dictate(const std::vector<float>& samples)
    {
        engine().startRecording().waitForFinished();
        m_processor->captured = samples;
        return engine().stopAndTranscribe().result();
    }

    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LoopbackFileServer m_server; // serves nothing: a missing model fails its download
    ModelDownloader m_downloader{m_locations, unpinnedServer(m_server.baseUrl(), 5'000)};
    LogCapture m_log;
    std::function<void()> m_onDecoding;
    FakeAudioProcessor* m_processor = nullptr;
    std::unique_ptr<SherpaGigaAMBridge> m_engine;
};

TEST_F(SherpaGigaAMBridgeTest, RecognisesThroughTheLibraryAndLoadsOnce)
{
    install();
    std::vector<QFuture<void>> warmUps;
    for (int i = 0; i < 3; ++i)
        warmUps.push_back(engine().warmUp());
    for (QFuture<void>& warmUp : warmUps)
        warmUp.waitForFinished();
    EXPECT_EQ(m_log.matching("Murlowe ru-engine warmUp: start").size(), 1);
    const QStringList success = m_log.matching("Murlowe ru-engine warmUp: success in ");
    ASSERT_EQ(success.size(), 1);
    EXPECT_TRUE(success.first().endsWith(" ms"));

    EXPECT_EQ(dictate(tone(1.0)), "Привет мир");
    EXPECT_EQ(dictate(tone(0.005)), "Привет мир");
    EXPECT_EQ(m_log.matching("warmUp: start").size(), 1);
}

TEST_F(SherpaGigaAMBridgeTest, NothingToRecogniseReturnsEmptyWithoutLoading)
{
    EXPECT_EQ(engine().stopAndTranscribe().result(), QString());
    EXPECT_TRUE(m_log.lines().isEmpty());
    EXPECT_EQ(m_processor->stopGeneration(), 0u);
    // The capture start loads in the background; the empty stop neither waits for nor needs it.
    EXPECT_EQ(dictate({}), QString());
}

TEST_F(SherpaGigaAMBridgeTest, ShutdownDuringADecodeKeepsTheRecogniserUntilItEnds)
{
    install();
    engine().warmUp().waitForFinished();
    m_onDecoding = [this] {
        m_onDecoding = nullptr;
        engine().shutdown();
    };
    EXPECT_EQ(dictate(tone(1.0)), "Привет мир");
    // Shut down: the next dictation loads a new recogniser.
    EXPECT_EQ(dictate(tone(1.0)), "Привет мир");
    EXPECT_EQ(m_log.matching("warmUp: success").size(), 2);
}

TEST_F(SherpaGigaAMBridgeTest, MissingModelFailsWithTheDownloadErrorAndRetriesNextTime)
{
    const auto error = failureOf<ModelDownloaderError>(engine().warmUp());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ModelDownloaderError::httpStatusFailed);
    EXPECT_EQ(m_log.lines(), QStringList{"Murlowe ru-engine warmUp: start"});
    EXPECT_TRUE(failureOf<ModelDownloaderError>(engine().warmUp()));
    EXPECT_EQ(m_server.requestCount(ModelDownloader::gigaAMArchiveKey), 2);
}

class UnusableModel : public SherpaGigaAMBridgeTest, public testing::WithParamInterface<Variant> {};

TEST_P(UnusableModel, FailsCreationWithoutEndingTheProcess)
{
    install(GetParam());
    const auto error = failureOf<SherpaGigaAMError>(engine().warmUp());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), L("engine.giga.loadFailed"));
    EXPECT_EQ(m_log.matching("FAILED").join('\n'),
              "Murlowe ru-engine warmUp: FAILED — не удалось создать распознаватель");
}

INSTANTIATE_TEST_SUITE_P(Variants, UnusableModel,
                         testing::Values(Variant::MissingJoiner, Variant::CorruptEncoder,
                                         Variant::TruncatedDecoder, Variant::TokensWithoutBlank));

} // namespace
