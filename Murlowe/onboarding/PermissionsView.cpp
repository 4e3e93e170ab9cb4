/*
 * Builds the permissions page and keeps it in step with the shared PermissionsMonitor. The
 * constructor lays out the rows and buttons, then ties the monitor's three change signals to
 * render(), which rereads the monitor instead of keeping copies of the readings here. Polling
 * starts in the show event and stops in the hide event. The row buttons either ask for a grant or
 * open the matching settings, while the continue button calls its callback whatever the readings
 * are.
 */
#include "Murlowe/onboarding/PermissionsView.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/PermissionsMonitor.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/PermissionRow.h"
#include "Murlowe/platform/SystemSettingsOpener.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kSubtitleMaxWidth = 360;
constexpr int kNoteMaxWidth = 380;
} // namespace

PermissionsView::PermissionsView(Services services, std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_onContinue(std::move(onContinue))
{
    QVBoxLayout* column = OnboardingWidgets::pageColumn(this);
    const OnboardingWidgets::Header header = OnboardingWidgets::addHeader(this, column, kSubtitleMaxWidth);
    m_title = header.title;
    m_subtitle = header.subtitle;

    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    // The lambdas below capture this reference by reference, which binds them to the opener itself
    // and not to the local name. They stay valid after the constructor returns as long as the
    // opener outlives the view.
    SystemSettingsOpener& settings = m_services.settings;
    m_microphone = new PermissionRow(
        QStringLiteral("mic.fill"), [this] { requestMic(); }, this);
    m_accessibility = new PermissionRow(
        QStringLiteral("keyboard.fill"),
        [this, &settings] {
            // Calling an empty std::function throws, so the optional request is tested first.
            // relaunch, requestMicrophone and onContinue are called without such a test and have
            // to be set.
            if (m_services.requestAccessibility)
                m_services.requestAccessibility();
            else
                settings.openAccessibilitySettings();
        },
        this);
    m_inputMonitoring = new PermissionRow(
        QStringLiteral("dot.circle.and.hand.point.up.left.fill"),
        [this, &settings] {
            if (m_services.requestInputMonitoring)
                m_services.requestInputMonitoring();
            else
                settings.openInputMonitoringSettings();
        },
        this);
    rows->addWidget(m_microphone);
    rows->addWidget(m_accessibility);
    rows->addWidget(m_inputMonitoring);
    column->addLayout(rows);

    auto* restart = new QPushButton(this);
    restart->setFlat(true);
    restart->setCursor(Qt::PointingHandCursor);
    restart->setFont(Widgets::pixelFont(12, QFont::DemiBold));
    restart->setIcon(
        QIcon(Theme::symbol(QStringLiteral("arrow.clockwise"), Theme::brandBlue(), 12, devicePixelRatioF())));
    restart->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 2px 6px; }")
                               .arg(Theme::brandBlue().name()));
    connect(restart, &QPushButton::clicked, this, [this] { m_services.relaunch(); });
    m_restart = restart;
    column->addWidget(m_restart, 0, Qt::AlignHCenter);

    column->addStretch(1);
    m_note = OnboardingWidgets::centredText(11, QFont::Normal, Theme::textSecondary(), this, kNoteMaxWidth);
    column->addWidget(m_note, 0, Qt::AlignHCenter);
    m_continue = new MainButton(this);
    connect(m_continue, &MainButton::clicked, this, [this] { m_onContinue(); });
    column->addWidget(m_continue);

    // A tick that changes several grants runs render() once for each signal. That is harmless,
    // since render() sets everything from the current readings and adds nothing up.
    connect(&m_services.monitor, &PermissionsMonitor::micChanged, this, &PermissionsView::render);
    connect(&m_services.monitor, &PermissionsMonitor::axChanged, this, &PermissionsView::render);
    connect(&m_services.monitor, &PermissionsMonitor::inputChanged, this, &PermissionsView::render);
    // The monitor read the grants when it was built, so this first pass can already fill in the
    // rows, before any polling.
    retranslate();
}

PermissionsView::~PermissionsView() = default;

bool PermissionsView::allGranted() const
{
    return m_services.monitor.mic() == PermissionState::granted &&
           m_services.monitor.ax() == PermissionState::granted &&
           m_services.monitor.input() == PermissionState::granted;
}

bool PermissionsView::isRestartShown() const
{
    // The microphone is left out on purpose of this test alone: with only the microphone denied,
    // the restart button stays hidden while isNoteShown() still returns true.
    return m_services.monitor.ax() != PermissionState::granted ||
           m_services.monitor.input() != PermissionState::granted;
}

bool PermissionsView::isNoteShown() const
{
    return !allGranted();
}

void PermissionsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The poller is shared with the home screen, which relaunches on a microphone grant; this step never
    // does.
    m_services.monitor.setAutoRelaunchOnMicUnblock(false);
    // The flag is cleared before this call because start() reads at once, and a microphone found
    // granted in that first reading could otherwise restart the application.
    m_services.monitor.start();
}

void PermissionsView::hideEvent(QHideEvent* event)
{
    // This stops the one shared poller, not a private one, so a screen shown afterwards has to
    // call start() itself to get fresh readings.
    m_services.monitor.stop();
    QWidget::hideEvent(event);
}

void PermissionsView::requestMic()
{
    // Only an undetermined microphone is asked for; any other state, granted included, opens the
    // settings. The result of the request is ignored, and the refresh lets the monitor's own
    // reading decide, without waiting for the next tick.
    if (m_services.monitor.mic() == PermissionState::undetermined) {
        m_services.requestMicrophone();
        m_services.monitor.refresh();
    } else {
        m_services.settings.openMicrophoneSettings();
    }
}

void PermissionsView::retranslate()
{
    m_title->setText(L(QStringLiteral("perm.title")));
    m_subtitle->setText(L(QStringLiteral("perm.subtitle")));
    m_microphone->setTexts(L(QStringLiteral("perm.microphone.title")),
                           L(QStringLiteral("perm.microphone.subtitle")));
    m_accessibility->setTexts(L(QStringLiteral("perm.accessibility.title")),
                              L(QStringLiteral("perm.accessibility.subtitle")));
    m_inputMonitoring->setTexts(L(QStringLiteral("perm.input_monitoring.title")),
                                L(QStringLiteral("perm.input_monitoring.subtitle")));
    m_restart->setText(L(QStringLiteral("perm.ax.restart")));
    m_note->setText(L(QStringLiteral("perm.incomplete.note")));
    // Has to run here as well, because the continue button's text depends on the grants and is set
    // only in render().
    render();
}

void PermissionsView::render()
{
    m_microphone->setReading(m_services.monitor.micReading());
    m_accessibility->setReading(m_services.monitor.axReading());
    m_inputMonitoring->setReading(m_services.monitor.inputReading());
    m_restart->setVisible(isRestartShown());
    m_note->setVisible(isNoteShown());
    m_continue->setText(
        L(allGranted() ? QStringLiteral("common.continue") : QStringLiteral("perm.continue_anyway")));
}
