#include "Murlowe/onboarding/BootstrapView.h"

#include "BootstrapFixture.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/StepRow.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "tests/support/QtPrinters.h"

#include <QTest>
#include <algorithm>

namespace {

// The model preparation step on screen: its rows, status line and buttons follow the run, and
// its buttons drive it.
class BootstrapViewTest : public BootstrapFixture {
protected:
    ~BootstrapViewTest() override { m_view.reset(); }

    BootstrapView& makeView(WhisperBridgeProtocol* engine = nullptr, Chip chip = Chip::Intel)
    {
        m_view = std::make_unique<BootstrapView>(services(engine, chip), [this] { ++m_continues; });
        QObject::connect(m_view.get(), &BootstrapView::changed, m_view.get(), [this] {
            if (m_statuses.isEmpty() || m_statuses.last() != m_view->statusText())
                m_statuses << m_view->statusText();
        });
        return *m_view;
    }

    // Shows the view, lets detection end, and waits until the run is done or has failed.
    bool runToTheEnd()
    {
        if (!m_view->isVisible())
            m_view->show();
        m_scheduler.advance(BootstrapView::kDetectSeconds);
        return QTest::qWaitFor(
            [&] { return m_view->model().isDone() || m_view->model().error().has_value(); },
            kBootstrapWaitMs);
    }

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
    ASSERT_FALSE(view.model().error()) << view.model().error()->toStdString();
    EXPECT_TRUE(m_statuses.contains(QStringLiteral("Downloading the model… 100%")))
        << m_statuses.join(u'|').toStdString();
    EXPECT_EQ(view.statusText(), QStringLiteral("The speech model is ready"));
    EXPECT_EQ(view.model().progress(), 1.0);
    EXPECT_EQ(view.rowState(0), StepRowState::done);
    EXPECT_EQ(view.rowState(1), StepRowState::done);
    EXPECT_TRUE(view.continueButton()->isVisible());
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());

    view.continueButton()->click();
    m_scheduler.advance(BootstrapView::kContinueSeconds);
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);
}

TEST_F(BootstrapViewTest, AFailedInstallShowsItsErrorAndTheRetryStartsOver)
{
    BootstrapView& view = makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(view.model().error().has_value());
    EXPECT_FALSE(view.model().isDone());
    // Nothing runs any more: the model row says so instead of spinning on.
    EXPECT_EQ(view.rowState(1), StepRowState::failed);
    EXPECT_FALSE(view.model().isPreparing());
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.continueButton()->isVisible());
    m_scheduler.advance(1.0);
    EXPECT_EQ(m_continues, 0);

    serveModel(goodModel());
    view.retryButton()->click();
    EXPECT_FALSE(view.model().error().has_value());
    EXPECT_EQ(view.model().stepIndex(), 0);
    EXPECT_EQ(view.model().progress(), 0.0);
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(view.model().isDone());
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
    ASSERT_TRUE(view.model().error().has_value());
    EXPECT_EQ(*view.model().error(), WhisperCppBridgeError::loadFailed().localizedDescription());
    EXPECT_TRUE(std::ranges::any_of(m_log.lines(), [](const QString& line) {
        return line.startsWith(QLatin1String("Murlowe warmUp(onboarding): "));
    }));
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());
    EXPECT_FALSE(view.model().isPreparing());
    EXPECT_EQ(view.rowState(1), StepRowState::failed);
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_TRUE(view.continueButton()->isVisible());
    // The error stays until the user chooses: the step does not move on by itself.
    m_scheduler.advance(5.0);
    EXPECT_EQ(m_continues, 0);

    view.retryButton()->click();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_EQ(engine.warmUps, 2);
    EXPECT_TRUE(view.model().error().has_value());
    EXPECT_EQ(m_server.requestCount(ModelDownloader::whisperCppModelKey), 1);
    EXPECT_TRUE(m_locations.isWhisperCppInstalled());
    view.continueButton()->click();
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);
}

TEST_F(BootstrapViewTest, AViewThatIsGoneNeverMovesTheFlow)
{
    ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
    makeView();
    ASSERT_TRUE(runToTheEnd());
    ASSERT_TRUE(m_view->model().isDone());
    m_view.reset();
    m_scheduler.advance(BootstrapView::kContinueSeconds);
    EXPECT_EQ(m_continues, 0);
}

} // namespace
