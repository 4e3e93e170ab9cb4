/*
 * Checks how the engine loads and lets go of its recogniser when things go badly: a shutdown in
 * the middle of a decode, a model that cannot be fetched, and model files that are present but
 * unusable. The harness supplies the engine, its log and the loopback server. Results are judged
 * by the text or the typed error, and loads are counted by log lines and server requests.
 */
#include "Murlowe/engines/SherpaGigaAMBridge.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/SherpaGigaAMError.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/engines/SherpaGigaAMHarness.h"
#include "tests/support/FakeAudioProcessor.h"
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

class SherpaGigaAMBridgeTest : public testing::Test, protected SherpaGigaAMHarness {
protected:
    void SetUp() override { ASSERT_TRUE(m_data.isValid()); }
};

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
    // One load from the warm-up and one from the second dictation; the first dictation reused the
    // warm one.
    EXPECT_EQ(m_log.matching("warmUp: success").size(), 2);
}

TEST_F(SherpaGigaAMBridgeTest, MissingModelFailsWithTheDownloadErrorAndRetriesNextTime)
{
    // Nothing is installed, so the load turns to the server, which has no file to give.
    const auto error = failureOf<ModelDownloaderError>(engine().warmUp());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ModelDownloaderError::httpStatusFailed);
    EXPECT_EQ(m_log.lines(), QStringList{"Murlowe ru-engine warmUp: start"});
    EXPECT_TRUE(failureOf<ModelDownloaderError>(engine().warmUp()));
    // One request for each attempt: a remembered failure would leave the count at 1.
    EXPECT_EQ(m_server.requestCount(ModelDownloader::gigaAMArchiveKey), 2);
}

class UnusableModel : public SherpaGigaAMBridgeTest, public testing::WithParamInterface<Variant> {};

TEST_P(UnusableModel, FailsCreationWithoutEndingTheProcess)
{
    install(GetParam());
    // failureOf gives nothing for an error of another type, so a download error would fail the
    // assertion below.
    const auto error = failureOf<SherpaGigaAMError>(engine().warmUp());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), L("engine.giga.loadFailed"));
    // Joining the matches also demands a single FAILED line, as a second one would change the
    // string.
    EXPECT_EQ(m_log.matching("FAILED").join('\n'),
              "Murlowe ru-engine warmUp: FAILED — не удалось создать распознаватель");
}

INSTANTIATE_TEST_SUITE_P(Variants, UnusableModel,
                         testing::Values(Variant::MissingJoiner, Variant::CorruptEncoder,
                                         Variant::TruncatedDecoder, Variant::TokensWithoutBlank));

} // namespace
