/*
 * Runs the multilingual engine against a loopback server to check that a missing model is
 * downloaded and installed as part of warming up. The harness builds the engine on first use and
 * keeps it for the whole test, so later calls meet the state that earlier ones left. One test
 * holds the download open while several callers arrive, and the other fails it once and then
 * serves a good archive. Request counts and the warm-up lines in the log show how many loads
 * really ran.
 */
#include "Murlowe/engines/WhisperCoreMLBridge.h"

#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/engines/TestArchive.h"
#include "tests/engines/WhisperCoreMLHarness.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TinyWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

class WhisperCoreMLBridgeTest : public testing::Test, protected WhisperCoreMLHarness {
protected:
    // A fatal failure here skips the test body, so no engine is built without its folder.
    void SetUp() override { ASSERT_TRUE(m_data.isValid()); }
};

TEST_F(WhisperCoreMLBridgeTest, InstallsItsFolderInsideTheLoadSharedByEveryCaller)
{
    // The answer is held until the release below, so both warm-ups and the recording begin while
    // the model is still absent.
    m_server.serve(ModelDownloader::modelArchiveKey,
                   {.body = TestArchive::build(TestArchive::Format::Zip,
                                               {{"Multilingual/ggml-large-v3.bin", tinyModelBytes()}}),
                    .held = true});
    std::vector<QFuture<void>> warmUps = {engine().warmUp(), engine().warmUp()};
    // Starting to record must not wait for the model: the download is released only further down,
    // so such a wait would never end.
    engine().startRecording().waitForFinished();
    ASSERT_TRUE(m_server.waitForRequests(ModelDownloader::modelArchiveKey, 1));
    m_server.release(ModelDownloader::modelArchiveKey);
    for (QFuture<void>& warmUp : warmUps)
        EXPECT_NO_THROW(warmUp.waitForFinished());
    EXPECT_TRUE(m_locations.isMultilingualInstalled());

    // The fake microphone needs its samples before the stop that collects them.
    m_processor->captured = tone(1.0);
    const QString text = engine().stopAndTranscribe().result();
    EXPECT_EQ(text, text.trimmed());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::modelArchiveKey), 1);
    const QStringList lines = m_log.matching("Murlowe warmUp: ");
    // Two warm-ups leave one start and one success line, because the second joined the load
    // already running.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Murlowe warmUp: start (lang=ru, chip=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Murlowe warmUp: success in ")) << lines[1].toStdString();
}

TEST_F(WhisperCoreMLBridgeTest, FailedInstallIsLoggedAndTheNextCallTriesAgain)
{
    m_server.serve(ModelDownloader::modelArchiveKey, {.body = "unavailable", .status = 503});
    const auto error = failureOf<ModelDownloaderError>(engine().warmUp());
    ASSERT_TRUE(error);

    // Serving the same key again replaces the 503 answer for the same engine, which must not
    // remember its failed load.
    m_server.serve(ModelDownloader::modelArchiveKey,
                   {.body = TestArchive::build(TestArchive::Format::Zip,
                                               {{"Multilingual/ggml-large-v3.bin", tinyModelBytes()}})});
    EXPECT_NO_THROW(engine().warmUp().waitForFinished());
    const QStringList lines = m_log.matching("Murlowe warmUp: ");
    // Two attempts with a start and an end line each; the failed one ends with the text of the
    // error its caller got.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Murlowe warmUp: start"));
    EXPECT_TRUE(lines[1].startsWith("Murlowe warmUp: FAILED after "));
    EXPECT_TRUE(lines[1].endsWith(" ms — " + error->localizedDescription())) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Murlowe warmUp: start"));
    EXPECT_TRUE(lines[3].startsWith("Murlowe warmUp: success in "));
}

} // namespace
