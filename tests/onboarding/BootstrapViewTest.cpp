#include "Murlowe/onboarding/BootstrapView.h"

#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/StepRow.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "OnboardingTestParts.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TinyWhisperModel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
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
    BootstrapViewTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }
    ~BootstrapViewTest() override
    {
        m_view.reset();
        m_downloader.reset();
    }

    BootstrapView& makeView(WhisperBridgeProtocol* engine = nullptr, Chip chip = Chip::Intel)
    {
        WhisperBridgeProtocol& chosen = engine ? *engine : m_engine;
        if (!m_downloader)
            m_downloader = std::make_unique<ModelDownloader>(m_locations, m_options);
        m_view = std::make_unique<BootstrapView>(
            BootstrapView::Services{.downloader = *m_downloader,
                                    .detectChip = [chip] { return chip; },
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
    // The model file is pinned to the size and SHA-256 of `bytes`, as the build pins the real one.
    void pinModel(const QByteArray& bytes)
    {
        m_options.whisperCpp.size = bytes.size();
        m_options.whisperCpp.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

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
    ModelDownloader::Options m_options = unpinnedServer(m_server.baseUrl(), 60'000);
    std::unique_ptr<ModelDownloader> m_downloader;
    WhisperCppBridge m_engine{m_locations, std::make_unique<FakeAudioProcessor>()};
    ManualScheduler m_scheduler;
    int m_continues = 0;
    LogCapture m_log;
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
    // Nothing runs any more: the model row says so instead of spinning on.
    EXPECT_EQ(view.rowState(1), StepRowState::failed);
    EXPECT_FALSE(view.isPreparing());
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

// A download that fails after it showed progress (cut short, or damaged on the way) ends its
// progress line: no percentage stays above the error as if the download went on.
TEST_F(BootstrapViewTest, ADownloadThatFailsEndsItsProgressLine)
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
        m_downloader.reset();
        m_server.serve(ModelDownloader::whisperCppModelKey, c.response);
        BootstrapView& view = makeView();
        ASSERT_TRUE(runToTheEnd());
        ASSERT_TRUE(view.error().has_value());
        EXPECT_TRUE(std::ranges::any_of(m_statuses, [](const QString& status) {
            return status.startsWith(QLatin1String("Downloading the model"));
        })) << m_statuses.join(u'|').toStdString();
        EXPECT_EQ(view.statusText(), QString()) << "above: " << view.error()->toStdString();
        EXPECT_FALSE(QFile::exists(m_locations.whisperCppFile()));
    }
}

// An engine whose every warm-up fails to load its model, as on a machine short of memory.
class FailingWarmUp final : public WhisperBridgeProtocol {
public:
    int warmUps = 0;
    QFuture<void> warmUp() override
    {
        ++warmUps;
        return QtFuture::makeExceptionalFuture(FailureOf(WhisperCppBridgeError::loadFailed()));
    }
    QFuture<void> startRecording() override { return QtFuture::makeReadyFuture(); }
    QFuture<QString> stopAndTranscribe() override { return QtFuture::makeReadyFuture(QString()); }
    void shutdown() override {}
};

// A model that downloaded and matched its checksum but did not load (too little memory, say) is
// kept: the error stays on screen, the user may go on, and a retry loads the same file again.
TEST_F(BootstrapViewTest, AWarmUpFailureStaysVisibleLetsTheUserGoOnAndKeepsTheCheckedFile)
{
    pinModel(goodModel());
    serveModel(goodModel());
    FailingWarmUp engine;
    BootstrapView& view = makeView(&engine);
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(view.error().has_value());
    EXPECT_EQ(*view.error(), WhisperCppBridgeError::loadFailed().localizedDescription());
    EXPECT_TRUE(std::ranges::any_of(m_log.lines(), [](const QString& line) {
        return line.startsWith(QLatin1String("Murlowe warmUp(onboarding): "));
    }));
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());
    EXPECT_FALSE(view.isPreparing());
    EXPECT_EQ(view.rowState(1), StepRowState::failed);
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_TRUE(view.continueButton()->isVisible());
    // The error stays until the user chooses: the step does not move on by itself.
    m_scheduler.advance(5.0);
    EXPECT_EQ(m_continues, 0);

    view.retryButton()->click();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_EQ(engine.warmUps, 2);
    EXPECT_TRUE(view.error().has_value());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 1);
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());
    view.continueButton()->click();
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);
}

// A file in place that is not the pinned model and does not load is as good as missing: it goes,
// and the retry downloads the real one.
TEST_F(BootstrapViewTest, AFileThatIsNotThePinnedModelAndFailsToLoadIsReplacedByTheRetry)
{
    pinModel(goodModel());
    ASSERT_TRUE(
        TinyWhisperModel::writeDamaged(m_locations.whisperCppFile(), TinyWhisperModel::Damage::Truncated));
    BootstrapView& view = makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(view.error().has_value());
    EXPECT_FALSE(QFile::exists(m_locations.whisperCppFile()));
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 0);

    serveModel(goodModel());
    view.retryButton()->click();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(view.isDone());
    EXPECT_FALSE(view.error().has_value());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 1);
}

// Every processor takes the whisper.cpp road: an arm64 machine installs the same file.
TEST_F(BootstrapViewTest, AnArmMachineInstallsTheWhisperCppModel)
{
    serveModel(goodModel());
    BootstrapView& view = makeView(nullptr, Chip::AppleSilicon);
    ASSERT_TRUE(runToTheEnd());
    ASSERT_FALSE(view.error()) << view.error()->toStdString();
    EXPECT_TRUE(view.isDone());
    EXPECT_EQ(view.chip(), Chip::AppleSilicon);
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());
    EXPECT_FALSE(QFileInfo::exists(m_locations.multilingualFolder()));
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
