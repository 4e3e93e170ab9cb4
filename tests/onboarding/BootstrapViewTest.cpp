#include "Murlowe/onboarding/BootstrapView.h"

#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/glossary/GlossaryWidgets.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/StepRow.h"
#include "Murlowe/platform/SystemLog.h"
#include "OnboardingTestParts.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TinyWhisperModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Model preparation on an x86-64 machine: the real downloader against a loopback model server and
// the real whisper.cpp engine on a tiny generated model, in a data folder of the test's own.
class BootstrapViewTest : public testing::Test {
protected:
    BootstrapViewTest()
    {
        LocalizationCenter::shared().setLanguage(AppLanguage::En);
        SystemLog::setSink([this](const QString& line) { m_log << line; });
    }
    ~BootstrapViewTest() override
    {
        m_view.reset();
        SystemLog::setSink({});
    }

    BootstrapView& makeView(WhisperBridgeProtocol* engine = nullptr)
    {
        WhisperBridgeProtocol& chosen = engine ? *engine : m_engine;
        m_view = std::make_unique<BootstrapView>(
            BootstrapView::Services{.downloader = m_downloader,
                                    .detectChip = [] { return Chip::Intel; },
                                    .bridge = [&chosen]() -> WhisperBridgeProtocol& { return chosen; },
                                    .scheduler = m_scheduler},
            [this] { ++m_continues; });
        QObject::connect(m_view.get(), &BootstrapView::changed, m_view.get(), [this] {
            if (m_statuses.isEmpty() || m_statuses.last() != m_view->statusText())
                m_statuses << m_view->statusText();
        });
        return *m_view;
    }

    void serveModel(const QByteArray& bytes)
    {
        m_server.serve(ModelDownloader::whisperCppModelKey, {.body = bytes});
    }
    static QByteArray goodModel() { return fileBytes(TinyWhisperModel::path()); }

    // Shows the view, lets detection end, and waits until the run is done or has failed.
    bool runToTheEnd()
    {
        if (!m_view->isVisible())
            m_view->show();
        m_scheduler.advance(BootstrapView::kDetectSeconds);
        return QTest::qWaitFor([&] { return m_view->isDone() || m_view->error().has_value(); }, kWaitMs);
    }

    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LoopbackFileServer m_server;
    ModelDownloader m_downloader{m_locations, unpinnedServer(m_server.baseUrl(), 60'000)};
    WhisperCppBridge m_engine{m_locations, std::make_unique<FakeAudioProcessor>()};
    ManualScheduler m_scheduler;
    int m_continues = 0;
    QStringList m_log;
    QStringList m_statuses;
    std::unique_ptr<BootstrapView> m_view;
};

TEST_F(BootstrapViewTest, DownloadsWithProgressWarmsUpAndMovesOnOnce)
{
    serveModel(goodModel());
    BootstrapView& view = makeView();
    view.show();
    EXPECT_EQ(view.rowState(0), StepRowState::running);
    EXPECT_EQ(view.rowState(1), StepRowState::pending);
    EXPECT_FALSE(view.continueButton()->isVisible());

    ASSERT_TRUE(runToTheEnd());
    ASSERT_FALSE(view.error()) << view.error()->toStdString();
    EXPECT_TRUE(m_statuses.contains(QStringLiteral("Downloading the model… 100%")))
        << m_statuses.join(u'|').toStdString();
    EXPECT_EQ(view.statusText(), QStringLiteral("The speech model is ready"));
    EXPECT_EQ(view.progress(), 1.0);
    EXPECT_EQ(view.rowState(0), StepRowState::done);
    EXPECT_EQ(view.rowState(1), StepRowState::done);
    EXPECT_TRUE(view.continueButton()->isVisible());
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());

    view.continueButton()->click();
    m_scheduler.advance(BootstrapView::kContinueSeconds);
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);
}

TEST_F(BootstrapViewTest, AnInstalledModelIsOnlyWarmedUpAndTheStepMovesOnByItself)
{
    ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
    makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(m_view->isDone());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 0);
    EXPECT_EQ(m_statuses, (QStringList{QString(), QStringLiteral("Downloading the model… 100%"),
                                       QStringLiteral("Loading the model into memory…"),
                                       QStringLiteral("The speech model is ready")}));
    m_scheduler.advance(0.6);
    EXPECT_EQ(m_continues, 0);
    m_scheduler.advance(0.2);
    EXPECT_EQ(m_continues, 1);
}

TEST_F(BootstrapViewTest, AFailedInstallShowsItsErrorAndTheRetryStartsOver)
{
    BootstrapView& view = makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(view.error().has_value());
    EXPECT_FALSE(view.isDone());
    EXPECT_EQ(view.rowState(1), StepRowState::running);
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.continueButton()->isVisible());
    m_scheduler.advance(1.0);
    EXPECT_EQ(m_continues, 0);

    serveModel(goodModel());
    view.retryButton()->click();
    EXPECT_FALSE(view.error().has_value());
    EXPECT_EQ(view.stepIndex(), 0);
    EXPECT_EQ(view.progress(), 0.0);
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(view.isDone());
}

TEST_F(BootstrapViewTest, AModelThatFailsToLoadIsAFailureAndCountsAsMissing)
{
    QTemporaryDir scratch;
    const QString damaged = scratch.filePath(QStringLiteral("damaged.bin"));
    ASSERT_TRUE(TinyWhisperModel::writeDamaged(damaged, TinyWhisperModel::Damage::Truncated));
    serveModel(fileBytes(damaged));
    BootstrapView& view = makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(view.error().has_value());
    EXPECT_FALSE(view.isDone());
    EXPECT_FALSE(view.continueButton()->isVisible());
    EXPECT_FALSE(QFile::exists(m_locations.whisperCppFile()));
    EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString& line) {
        return line.startsWith(QLatin1String("Murlowe warmUp(onboarding): "));
    }));
    m_scheduler.advance(1.0);
    EXPECT_EQ(m_continues, 0);

    serveModel(goodModel());
    view.retryButton()->click();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(view.isDone());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 2);
}

TEST_F(BootstrapViewTest, ALongWarmUpSaysAlmostAndAShortOneNever)
{
    ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
    HeldEngine engine;
    BootstrapView& view = makeView(&engine);
    view.show();
    m_scheduler.advance(BootstrapView::kDetectSeconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isPreparing(); }, kWaitMs));
    EXPECT_EQ(view.statusText(), QStringLiteral("Loading the model into memory…"));
    m_scheduler.advance(BootstrapView::kAlmostSeconds);
    EXPECT_TRUE(view.statusText().startsWith(QLatin1String("Almost there")));
    EXPECT_TRUE(view.isPreparing());

    engine.warmUpPromise.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isDone(); }, kWaitMs));
    m_scheduler.advance(BootstrapView::kAlmostSeconds);
    EXPECT_EQ(view.statusText(), QStringLiteral("The speech model is ready"));
}

TEST_F(BootstrapViewTest, AViewThatIsGoneNeverMovesTheFlow)
{
    ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
    makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(m_view->isDone());
    m_view.reset();
    m_scheduler.advance(BootstrapView::kContinueSeconds);
    EXPECT_EQ(m_continues, 0);
}

struct Percent {
    double fraction;
    int percent;
};

class Percents : public testing::TestWithParam<Percent> {};

TEST_P(Percents, RoundHalvesUpFromAtLeastTwo)
{
    EXPECT_EQ(BootstrapView::percentFor(GetParam().fraction), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Status, Percents,
                         testing::Values(Percent{0, 2}, Percent{0.005, 2}, Percent{0.01, 2},
                                         Percent{0.125, 13}, Percent{0.625, 63}, Percent{0.994, 99},
                                         Percent{0.995, 100}, Percent{1, 100}));

} // namespace
