#include "Murlowe/engines/WhisperCoreMLBridge.h"

#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelDownloaderError.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/engines/TestArchive.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TinyWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

class WhisperCoreMLBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        Whisper::setLanguage(SpeechLanguage::Ru);
    }
    void TearDown() override { EngineExecutor::pool()->waitForDone(); }

    WhisperCoreMLBridge& engine()
    {
        if (!m_engine) {
            auto processor = std::make_unique<FakeAudioProcessor>();
            m_processor = processor.get();
            WhisperCoreMLBridge::Options options;
            options.limits = {.maxTokens = 4, .temperatureFallback = false, .threads = 2};
            options.capture.settleDelay = std::chrono::milliseconds(0);
            m_engine = std::make_unique<WhisperCoreMLBridge>(m_downloader, std::move(processor), options);
        }
        return *m_engine;
    }

    static QByteArray tinyModelBytes()
    {
        QFile model(TinyWhisperModel::path());
        return model.open(QIODevice::ReadOnly) ? model.readAll() : QByteArray();
    }

    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LoopbackFileServer m_server;
    ModelDownloader m_downloader{m_locations, unpinnedServer(m_server.baseUrl(), 5'000)};
    LogCapture m_log;
    FakeAudioProcessor* m_processor = nullptr;
    std::unique_ptr<WhisperCoreMLBridge> m_engine;
};

TEST_F(WhisperCoreMLBridgeTest, InstallsItsFolderInsideTheLoadSharedByEveryCaller)
{
    m_server.serve(ModelDownloader::modelArchiveKey,
                   {.body = TestArchive::build(TestArchive::Format::Zip,
                                               {{"Multilingual/ggml-large-v3.bin", tinyModelBytes()}}),
                    .held = true});
    std::vector<QFuture<void>> warmUps = {engine().warmUp(), engine().warmUp()};
    engine().startRecording().waitForFinished();
    ASSERT_TRUE(m_server.waitForRequests(ModelDownloader::modelArchiveKey, 1));
    m_server.release(ModelDownloader::modelArchiveKey);
    for (QFuture<void>& warmUp : warmUps)
        EXPECT_NO_THROW(warmUp.waitForFinished());
    EXPECT_TRUE(m_locations.isMultilingualInstalled());

    m_processor->captured = tone(1.0);
    const QString text = engine().stopAndTranscribe().result();
    EXPECT_EQ(text, text.trimmed());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::modelArchiveKey), 1);
    const QStringList lines = m_log.matching("Murlowe warmUp: ");
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Murlowe warmUp: start (lang=ru, chip=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Murlowe warmUp: success in ")) << lines[1].toStdString();
}

TEST_F(WhisperCoreMLBridgeTest, FailedInstallIsLoggedAndTheNextCallTriesAgain)
{
    m_server.serve(ModelDownloader::modelArchiveKey, {.body = "unavailable", .status = 503});
    const auto error = failureOf<ModelDownloaderError>(engine().warmUp());
    ASSERT_TRUE(error);

    m_server.serve(ModelDownloader::modelArchiveKey,
                   {.body = TestArchive::build(TestArchive::Format::Zip,
                                               {{"Multilingual/ggml-large-v3.bin", tinyModelBytes()}})});
    EXPECT_NO_THROW(engine().warmUp().waitForFinished());
    const QStringList lines = m_log.matching("Murlowe warmUp: ");
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Murlowe warmUp: start"));
    EXPECT_TRUE(lines[1].startsWith("Murlowe warmUp: FAILED after "));
    EXPECT_TRUE(lines[1].endsWith(" ms — " + error->localizedDescription())) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Murlowe warmUp: start"));
    EXPECT_TRUE(lines[3].startsWith("Murlowe warmUp: success in "));
}

TEST_F(WhisperCoreMLBridgeTest, NoSamplesMeansNoLoad)
{
    EXPECT_EQ(engine().stopAndTranscribe().result(), QString());
    EXPECT_TRUE(m_log.lines().isEmpty());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::modelArchiveKey), 0);
}

} // namespace
