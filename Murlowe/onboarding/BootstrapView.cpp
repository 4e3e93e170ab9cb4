#include "Murlowe/onboarding/BootstrapView.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/MainThreadProgress.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/StepRow.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/ui/ActivitySpinner.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarSteps = 1000;

QString failureText(const QException& failure)
{
    if (const auto* known = dynamic_cast<const Failure*>(&failure))
        return known->localizedDescription();
    return QString::fromUtf8(failure.what());
}

QString styleColor(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name());
}

} // namespace

BootstrapView::BootstrapView(Services services, std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_onContinue(std::move(onContinue))
{
    QVBoxLayout* column = OnboardingWidgets::pageColumn(this);
    const OnboardingWidgets::Header header = OnboardingWidgets::addHeader(this, column);
    m_title = header.title;
    m_subtitle = header.subtitle;

    auto* badge = new QWidget(this);
    badge->setObjectName(QStringLiteral("chipBadge"));
    const QColor tint = Theme::brandBlue();
    badge->setStyleSheet(
        QStringLiteral("#chipBadge { background: rgba(%1, %2, %3, 0.1); border-radius: 12px; }")
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue()));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 5, 10, 5);
    badgeRow->setSpacing(6);
    m_chipIcon = new QLabel(badge);
    m_chipIcon->setFixedSize(12, 12);
    m_chipText = Widgets::label({}, 11, QFont::DemiBold, Theme::brandBlue(), badge);
    badgeRow->addWidget(m_chipIcon);
    badgeRow->addWidget(m_chipText);
    column->addWidget(badge, 0, Qt::AlignHCenter);

    auto* checklist = new QWidget(this);
    checklist->setObjectName(QStringLiteral("checklist"));
    checklist->setStyleSheet(
        QStringLiteral("#checklist { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::cardBackground().name(), Theme::hairline().name()));
    auto* rows = new QVBoxLayout(checklist);
    rows->setContentsMargins(18, 18, 18, 18);
    rows->setSpacing(14);
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        m_rows[index] = new StepRow({}, StepRowState::pending, checklist);
        rows->addWidget(m_rows[index]);
    }
    column->addWidget(checklist);

    auto* progressBlock = new QVBoxLayout;
    progressBlock->setSpacing(8);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_spinner = new ActivitySpinner(14, this);
    m_status = Widgets::label({}, 12, QFont::Medium, Theme::textSecondary(), this);
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_status, 1);
    progressBlock->addLayout(statusRow);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(Theme::hairline().name(), Theme::brandBlue().name()));
    progressBlock->addWidget(m_bar);
    column->addLayout(progressBlock);

    m_errorBlock = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(m_errorBlock);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(8);
    // The block appears with its text already set; its height must follow that text at once.
    errorColumn->setSizeConstraint(QLayout::SetMinimumSize);
    m_errorTitle = Widgets::label({}, 13, QFont::Bold, OnboardingWidgets::errorOrange(), m_errorBlock);
    m_errorText = OnboardingWidgets::centredText(11, QFont::Normal, Theme::textSecondary(), m_errorBlock);
    m_retryButton = new CapsuleButton({}, 13, QSize(14, 7), m_errorBlock);
    connect(m_retryButton, &CapsuleButton::clicked, this, [this] {
        m_error.reset();
        render();
        runBootstrap();
    });
    errorColumn->addWidget(m_errorTitle, 0, Qt::AlignHCenter);
    errorColumn->addWidget(m_errorText);
    errorColumn->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBlock);

    column->addStretch(1);
    m_continueButton = new MainButton(this);
    connect(m_continueButton, &MainButton::clicked, this, &BootstrapView::continueOnce);
    column->addWidget(m_continueButton);

    retranslate();
}

BootstrapView::~BootstrapView() = default;

int BootstrapView::percentFor(double fraction)
{
    return int(std::lround(std::max(0.02, fraction) * 100.0));
}

QString BootstrapView::statusText() const
{
    return m_status->text();
}

StepRowState BootstrapView::rowState(int index) const
{
    if (index < m_stepIndex)
        return StepRowState::done;
    if (index > m_stepIndex)
        return StepRowState::pending;
    if (m_isDone)
        return StepRowState::done;
    return m_error ? StepRowState::failed : StepRowState::running;
}

void BootstrapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        runBootstrap();
    }
}

void BootstrapView::runBootstrap()
{
    const quint64 run = ++m_run;
    m_chip = m_services.detectChip();
    m_stepIndex = 0;
    m_progress = 0;
    m_isDone = false;
    m_loadFailed = false;
    m_isPreparing = false;
    m_statusKey.clear();
    m_error.reset();
    m_almost.cancel();
    render();
    m_wait = m_services.scheduler.schedule(kDetectSeconds, [this, run] { install(run); });
}

void BootstrapView::install(quint64 run)
{
    advance(1, 0.02);
    // Reports arrive on the downloader's threads, and are dropped if the view or run is gone.
    const ModelDownloader::Progress progress =
        progressOnMainThread(this, [this, run](double fraction) { report(run, fraction); });
    // Every processor takes the whisper.cpp road; the badge only names the processor.
    guarded(this, m_services.downloader.ensureWhisperCppModel(progress))
        .then([this, run] { warmUp(run); })
        .onFailed(
            [this, run](const QException& failure) { fail(run, Stage::installing, failureText(failure)); });
}

void BootstrapView::report(quint64 run, double fraction)
{
    if (run != m_run || m_isPreparing || m_isDone || m_error)
        return;
    m_progress = std::max(0.02, fraction);
    m_statusKey = QStringLiteral("bootstrap.stage.downloading");
    m_statusPercent = percentFor(fraction);
    render();
}

void BootstrapView::warmUp(quint64 run)
{
    if (run != m_run)
        return;
    m_isPreparing = true;
    m_statusKey = QStringLiteral("bootstrap.stage.preparing");
    render();
    m_almost = m_services.scheduler.schedule(kAlmostSeconds, [this, run] {
        if (run == m_run && m_isPreparing && !m_isDone) {
            m_statusKey = QStringLiteral("bootstrap.stage.almost");
            render();
        }
    });
    guarded(this, m_services.bridge().warmUp())
        .then([this, run] { finish(run); })
        .onFailed([this, run](const QException& failure) { warmUpFailed(run, failure); });
}

void BootstrapView::warmUpFailed(quint64 run, const QException& failure)
{
    if (run != m_run)
        return;
    const QString description = failureText(failure);
    SystemLog::error(QStringLiteral("Murlowe warmUp(onboarding): ") + description);
    // A file that does not load is discarded only when it is not the pinned model, so that the
    // retry fetches the real one; the checked model (gigabytes) stays for the next try.
    const auto* engine = dynamic_cast<const FailureOf<WhisperCppBridgeError>*>(&failure);
    if (!engine || engine->error().value() != WhisperCppBridgeError::Case::loadFailed) {
        fail(run, Stage::loading, description);
        return;
    }
    guarded(this, m_services.downloader.removeIfNotPinnedFile(ModelDownloader::Model::whisperCpp))
        .then([this, run, description](QFuture<bool> removed) {
            const bool discarded = removed.isResultReadyAt(0) && removed.result();
            fail(run, discarded ? Stage::installing : Stage::loading, description);
        });
}

void BootstrapView::fail(quint64 run, Stage stage, const QString& description)
{
    if (run != m_run)
        return;
    m_almost.cancel();
    m_isPreparing = false;
    m_loadFailed = stage == Stage::loading;
    // Nothing is under way any more: a percentage left above the error would say otherwise.
    m_statusKey.clear();
    m_errorTitleKey = m_loadFailed ? QStringLiteral("bootstrap.error.warmup_title")
                                   : QStringLiteral("bootstrap.error.title");
    m_error = description;
    render();
}

void BootstrapView::finish(quint64 run)
{
    if (run != m_run)
        return;
    m_almost.cancel();
    m_isPreparing = false;
    m_progress = 1;
    m_isDone = true;
    m_statusKey = QStringLiteral("bootstrap.stage.done");
    render();
    m_wait = m_services.scheduler.schedule(kContinueSeconds, [this] { continueOnce(); });
}

void BootstrapView::continueOnce()
{
    if (m_continued || !mayContinue())
        return;
    m_continued = true;
    m_wait.cancel();
    m_onContinue();
}

void BootstrapView::advance(int index, double progress)
{
    m_stepIndex = index;
    m_progress = progress;
    render();
}

void BootstrapView::retranslate()
{
    m_title->setText(L(QStringLiteral("bootstrap.title")));
    m_subtitle->setText(L(QStringLiteral("bootstrap.subtitle")));
    m_retryButton->setText(L(QStringLiteral("bootstrap.error.retry")));
    m_retryButton->updateGeometry();
    m_continueButton->setText(L(QStringLiteral("common.continue")));
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setTitle(L(QString::fromLatin1(kSteps[index])));
    render();
}

void BootstrapView::render()
{
    const bool appleSilicon = m_chip == Chip::AppleSilicon;
    m_chipIcon->setPixmap(Theme::symbol(appleSilicon ? QStringLiteral("cpu") : QStringLiteral("cpu.fill"),
                                        Theme::brandBlue(), 12, devicePixelRatioF()));
    m_chipText->setText(L(displayKey(m_chip)));
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setState(rowState(int(index)));

    if (m_statusKey.isEmpty())
        m_status->setText({});
    else if (m_statusKey == QLatin1String("bootstrap.stage.downloading"))
        m_status->setText(L(m_statusKey, m_statusPercent));
    else
        m_status->setText(L(m_statusKey));
    m_status->setStyleSheet(
        styleColor(m_isDone ? OnboardingWidgets::successGreen() : Theme::textSecondary()));
    m_spinner->setVisible(m_isPreparing);
    if (m_isPreparing) {
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, kBarSteps);
        m_bar->setValue(int(std::lround(m_progress * kBarSteps)));
    }

    m_errorBlock->setVisible(m_error.has_value());
    if (m_error) {
        m_errorTitle->setText(L(m_errorTitleKey));
        m_errorText->setText(*m_error);
    }
    m_continueButton->setVisible(mayContinue());
    emit changed();
}
