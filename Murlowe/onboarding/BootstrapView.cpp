/*
 * Builds the widgets once, mostly without text, and fills them from the model. The model's changed
 * signal leads to render(), which reads the whole state anew each time instead of tracking what
 * differs. retranslate() sets the fixed texts and ends in render(), so the constructor's call to
 * it also gives the first fill. Showing the view starts the run, while the retry and continue
 * buttons are wired straight to the model.
 */
#include "Murlowe/onboarding/BootstrapView.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/StepRow.h"
#include "Murlowe/ui/ActivitySpinner.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// QProgressBar counts in integers, so the model's fraction is scaled to thousandths: 0.425 becomes
// 425.
constexpr int kBarSteps = 1000;

// name() gives #rrggbb, so an alpha in the colour is dropped.
QString styleColor(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name());
}

} // namespace

BootstrapView::BootstrapView(Services services, std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), m_model(std::move(services), std::move(onContinue))
{
    connect(&m_model, &BootstrapFlowModel::changed, this, &BootstrapView::render);
    QVBoxLayout* column = OnboardingWidgets::pageColumn(this);
    const OnboardingWidgets::Header header = OnboardingWidgets::addHeader(this, column);
    m_title = header.title;
    m_subtitle = header.subtitle;

    auto* badge = new QWidget(this);
    // The #chipBadge selector keeps the background and radius on the badge itself; a rule without
    // a selector would also reach the labels inside it.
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
    // The rows start without titles; retranslate() pairs them with kSteps by index, both arrays
    // having kStepCount entries.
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
    connect(m_retryButton, &CapsuleButton::clicked, &m_model, &BootstrapFlowModel::retry);
    errorColumn->addWidget(m_errorTitle, 0, Qt::AlignHCenter);
    errorColumn->addWidget(m_errorText);
    errorColumn->addWidget(m_retryButton, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBlock);

    column->addStretch(1);
    m_continueButton = new MainButton(this);
    connect(m_continueButton, &MainButton::clicked, &m_model, &BootstrapFlowModel::continueOnce);
    column->addWidget(m_continueButton);

    // Has to come last: it and the render() it calls write through the pointers set above, which
    // are null until then.
    retranslate();
}

BootstrapView::~BootstrapView() = default;

// Reads the label and not the model, so it tells what the last render() put on screen.
QString BootstrapView::statusText() const
{
    return m_status->text();
}

// Rows before the model's current step are done and rows after it pending; only the current row
// looks at the outcome. With stepIndex() at 1 and an error, row 0 is done and row 1 failed.
StepRowState BootstrapView::rowState(int index) const
{
    if (index < m_model.stepIndex())
        return StepRowState::done;
    if (index > m_model.stepIndex())
        return StepRowState::pending;
    // Tested before the error, so a finished run shows its current row as done in either case.
    if (m_model.isDone())
        return StepRowState::done;
    return m_model.error() ? StepRowState::failed : StepRowState::running;
}

// Qt sends this on each show, not only the first, and the view keeps no flag of its own, so
// start() is called again after a hide.
void BootstrapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.start();
}

void BootstrapView::retranslate()
{
    m_title->setText(L(QStringLiteral("bootstrap.title")));
    m_subtitle->setText(L(QStringLiteral("bootstrap.subtitle")));
    m_retryButton->setText(L(QStringLiteral("bootstrap.error.retry")));
    // The new text can change the button's size hint; this has the layout ask for it again.
    m_retryButton->updateGeometry();
    m_continueButton->setText(L(QStringLiteral("common.continue")));
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setTitle(L(QString::fromLatin1(kSteps[index])));
    // The chip's name and the error title are translated in render(), so they take up a new
    // language only through this call.
    render();
}

void BootstrapView::render()
{
    const Chip chip = m_model.chip();
    m_chipIcon->setPixmap(
        Theme::symbol(chip == Chip::AppleSilicon ? QStringLiteral("cpu") : QStringLiteral("cpu.fill"),
                      Theme::brandBlue(), 12, devicePixelRatioF()));
    m_chipText->setText(L(displayKey(chip)));
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        m_rows[index]->setState(rowState(int(index)));

    m_status->setText(m_model.statusText());
    // The label was made in the secondary text colour; the style is set again on each pass so that
    // it can turn green when done and go back after.
    m_status->setStyleSheet(
        styleColor(m_model.isDone() ? OnboardingWidgets::successGreen() : Theme::textSecondary()));
    m_spinner->setVisible(m_model.isPreparing());
    if (m_model.isPreparing()) {
        // A range of 0 to 0 makes QProgressBar a busy indicator without a value.
        m_bar->setRange(0, 0);
    } else {
        // Setting the real range again is what ends the busy look; a value alone would not.
        m_bar->setRange(0, kBarSteps);
        // Rounded, not cut: 0.4996 gives 499.6 and so 500, where a plain int() would give 499.
        m_bar->setValue(int(std::lround(m_model.progress() * kBarSteps)));
    }

    const std::optional<QString>& error = m_model.error();
    m_errorBlock->setVisible(error.has_value());
    // Without an error the labels keep their old texts, unseen because the block is hidden.
    if (error) {
        m_errorTitle->setText(L(m_model.errorTitleKey()));
        m_errorText->setText(*error);
    }
    m_continueButton->setVisible(m_model.mayContinue());
    // Sent last, so a listener that reads statusText() or the buttons finds them up to date. The
    // constructor's own render() sends it too, before a caller has had the chance to connect.
    emit changed();
}
