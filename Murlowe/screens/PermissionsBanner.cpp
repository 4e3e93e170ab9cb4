#include "Murlowe/screens/PermissionsBanner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

PermissionsBanner::PermissionsBanner(PermissionReadings readings, PermissionSource& monitor, QWidget* parent)
    : BannerFrame(QStringLiteral("exclamationmark.shield.fill"), parent), m_readings(readings),
      m_monitor(monitor)
{
    BannerFrame::message()->setText(message());
    BannerFrame::message()->setWordWrap(true);
    button()->setText(L(QStringLiteral("home.perm.fix")));
    button()->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                           "border-radius: 12px; padding: 6px 12px; }")
                                .arg(colorFromHex(0xCA8A04).name()));
    connect(button(), &QPushButton::clicked, this, &PermissionsBanner::fix);
    // Where the desktop offers no way to paste there is nothing to ask for: no button that cannot work.
    const bool nothingToAsk = m_readings.mic == PermissionState::granted &&
                              m_readings.ax != PermissionState::granted &&
                              m_readings.axIssue == PermissionIssue::noPortal;
    button()->setHidden(nothingToAsk);
}

bool PermissionsBanner::isNeeded(const PermissionReadings& readings, bool needsInputMonitoring)
{
    return readings.mic != PermissionState::granted || readings.ax != PermissionState::granted ||
           (needsInputMonitoring && readings.input != PermissionState::granted);
}

QString PermissionsBanner::messageKey(const PermissionReadings& readings)
{
    if (readings.mic != PermissionState::granted)
        return QStringLiteral("home.perm.mic");
    if (readings.ax != PermissionState::granted) {
        switch (readings.axIssue) {
        case PermissionIssue::consentNeeded:
        case PermissionIssue::consentEachStart:
        case PermissionIssue::consentRefused:
            return QStringLiteral("home.perm.ax.consent");
        case PermissionIssue::noPortal:
            return QStringLiteral("home.perm.ax.no_portal");
        default:
            return QStringLiteral("home.perm.ax");
        }
    }
    if (readings.inputIssue == PermissionIssue::shortcutsUnbound)
        return QStringLiteral("home.perm.input.unbound");
    if (readings.inputIssue == PermissionIssue::noPortal)
        return QStringLiteral("home.perm.input.no_portal");
    return QStringLiteral("home.perm.input");
}

QString PermissionsBanner::message() const
{
    return L(messageKey(m_readings));
}

void PermissionsBanner::fix()
{
    if (m_readings.mic == PermissionState::undetermined) {
        // The monitor outlives the banner, which the answer may find already rebuilt.
        PermissionSource* monitor = &m_monitor;
        m_monitor.requestMicrophone([monitor] { monitor->refresh(); });
    } else if (m_readings.mic == PermissionState::denied) {
        m_monitor.openMicrophoneSettings();
    } else if (m_readings.ax != PermissionState::granted) {
        m_monitor.requestAccessibility();
    } else {
        m_monitor.requestInputMonitoring();
    }
}
