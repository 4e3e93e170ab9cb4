#include "Murlowe/onboarding_model/BootstrapFlowModel.h"

#include "BootstrapFixture.h"
#include "OnboardingTestParts.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QTest>
#include <algorithm>

namespace {

// The run behind the model preparation step, with no window: what it installs, loads, says and
// decides.
class BootstrapFlowModelTest : public BootstrapFixture {
protected:
    ~BootstrapFlowModelTest() override { m_model.reset(); }

    BootstrapFlowModel& makeModel(WhisperBridgeProtocol* engine = nullptr, Chip chip = Chip::Intel)
    {
        m_model = std::make_unique<BootstrapFlowModel>(services(engine, chip), [this] { ++m_continues; });
        QObject::connect(m_model.get(), &BootstrapFlowModel::changed, m_model.get(), [this] {
            if (m_statuses.isEmpty() || m_statuses.last() != m_model->statusText())
                m_statuses << m_model->statusText();
        });
        return *m_model;
    }

    // Starts the run, lets detection end, and waits until the run is done or has failed.
    bool runToTheEnd()
    {
        m_model->start();
        m_scheduler.advance(BootstrapFlowModel::kDetectSeconds);
        return QTest::qWaitFor([&] { return m_model->isDone() || m_model->error().has_value(); },
                               kBootstrapWaitMs);
    }

    std::unique_ptr<BootstrapFlowModel> m_model;
};

TEST_F(BootstrapFlowModelTest, AnInstalledModelIsOnlyWarmedUpAndTheStepMovesOnByItself)
{
    ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
    makeModel();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(m_model->isDone());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 0);
    EXPECT_EQ(m_statuses, (QStringList{QString(), QStringLiteral("Downloading the model… 100%"),
                                       QStringLiteral("Loading the model into memory…"),
                                       QStringLiteral("The speech model is ready")}));
    m_scheduler.advance(0.6);
    EXPECT_EQ(m_continues, 0);
    m_scheduler.advance(0.2);
    EXPECT_EQ(m_continues, 1);
}

// A download that fails after it showed progress (cut short, or damaged on the way) ends its
// progress line: no percentage stays above the error as if the download went on.
TEST_F(BootstrapFlowModelTest, ADownloadThatFailsEndsItsProgressLine)
{
    const QByteArray model = goodModel();
    struct Case {
        const char* name;
        LoopbackFileServer::Response response;
        QByteArray pinnedTo;
    };
    QByteArray otherModel = model;
    otherModel[otherModel.size() - 1] = char(otherModel.back() ^ 0x5A);
    for (const Case& c : {Case{"truncated", {.body = model, .declaredLength = model.size() * 2}, model},
                          Case{"damaged", {.body = otherModel}, model}}) {
        SCOPED_TRACE(c.name);
        m_statuses.clear();
        pinModel(c.pinnedTo);
        m_model.reset();
        m_downloader.reset();
        m_server.serve(ModelDownloader::whisperCppModelKey, c.response);
        BootstrapFlowModel& flow = makeModel();
        ASSERT_TRUE(runToTheEnd());
        ASSERT_TRUE(flow.error().has_value());
        EXPECT_TRUE(std::ranges::any_of(m_statuses, [](const QString& status) {
            return status.startsWith(QLatin1String("Downloading the model"));
        })) << m_statuses.join(u'|').toStdString();
        EXPECT_EQ(flow.statusText(), QString()) << "above: " << flow.error()->toStdString();
        EXPECT_FALSE(QFile::exists(m_locations.whisperCppFile()));
    }
}

// A file in place that is not the pinned model and does not load is as good as missing: it goes,
// and the retry downloads the real one.
TEST_F(BootstrapFlowModelTest, AFileThatIsNotThePinnedModelAndFailsToLoadIsReplacedByTheRetry)
{
    pinModel(goodModel());
    ASSERT_TRUE(
        TinyWhisperModel::writeDamaged(m_locations.whisperCppFile(), TinyWhisperModel::Damage::Truncated));
    BootstrapFlowModel& flow = makeModel();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(flow.error().has_value());
    EXPECT_FALSE(QFile::exists(m_locations.whisperCppFile()));
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 0);

    serveModel(goodModel());
    flow.retry();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(flow.isDone());
    EXPECT_FALSE(flow.error().has_value());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 1);
}

// Every processor takes the whisper.cpp road: an arm64 machine installs the same file.
TEST_F(BootstrapFlowModelTest, AnArmMachineInstallsTheWhisperCppModel)
{
    serveModel(goodModel());
    BootstrapFlowModel& flow = makeModel(nullptr, Chip::AppleSilicon);
    ASSERT_TRUE(runToTheEnd());
    ASSERT_FALSE(flow.error()) << flow.error()->toStdString();
    EXPECT_TRUE(flow.isDone());
    EXPECT_EQ(flow.chip(), Chip::AppleSilicon);
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());
    EXPECT_FALSE(QFileInfo::exists(m_locations.multilingualFolder()));
}

// The user went back from the step while its download ran, and returned: the step shown again
// joins that download and follows its bar, rather than sitting at 2 % with no text until the end.
TEST_F(BootstrapFlowModelTest, AStepShownAgainFollowsTheDownloadItJoins)
{
    m_server.serve(ModelDownloader::whisperCppModelKey, {.body = goodModel(), .trickleMs = 150});
    BootstrapFlowModel& left = makeModel();
    left.start();
    m_scheduler.advance(BootstrapFlowModel::kDetectSeconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left.progress() > 0.02; }, kBootstrapWaitMs));

    m_statuses.clear();
    BootstrapFlowModel& returned = makeModel();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(returned.isDone());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 1);
    const auto midway = std::ranges::count_if(m_statuses, [](const QString& status) {
        return status.startsWith(QLatin1String("Downloading the model")) &&
               !status.endsWith(QLatin1String(" 100%"));
    });
    EXPECT_GE(midway, 2) << m_statuses.join(u'|').toStdString();
}

TEST_F(BootstrapFlowModelTest, ALongWarmUpSaysAlmostAndAShortOneNever)
{
    ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
    HeldEngine engine;
    BootstrapFlowModel& flow = makeModel(&engine);
    flow.start();
    m_scheduler.advance(BootstrapFlowModel::kDetectSeconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isPreparing(); }, kBootstrapWaitMs));
    EXPECT_EQ(flow.statusText(), QStringLiteral("Loading the model into memory…"));
    m_scheduler.advance(BootstrapFlowModel::kAlmostSeconds);
    EXPECT_TRUE(flow.statusText().startsWith(QLatin1String("Almost there")));
    EXPECT_TRUE(flow.isPreparing());

    engine.warmUpPromise.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isDone(); }, kBootstrapWaitMs));
    m_scheduler.advance(BootstrapFlowModel::kAlmostSeconds);
    EXPECT_EQ(flow.statusText(), QStringLiteral("The speech model is ready"));
}

struct Percent {
    double fraction;
    int percent;
};

class Percents : public testing::TestWithParam<Percent> {};

TEST_P(Percents, RoundHalvesUpFromAtLeastTwo)
{
    EXPECT_EQ(BootstrapFlowModel::percentFor(GetParam().fraction), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Status, Percents,
                         testing::Values(Percent{0, 2}, Percent{0.005, 2}, Percent{0.01, 2},
                                         Percent{0.125, 13}, Percent{0.625, 63}, Percent{0.994, 99},
                                         Percent{0.995, 100}, Percent{1, 100}));

} // namespace
