#include "Murlowe/screens/PermissionsBanner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

bool micUnknown(const PermissionReadings& readings)
{
    return readings.mic == PermissionState::undetermined && readings.micIssue == PermissionIssue::none;
}

bool micMissing(const PermissionReadings& readings)
{
    return readings.mic != PermissionState::granted && !micUnknown(readings);
}

} // namespace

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
    button()->setHidden(!canFix(m_readings));
}

bool PermissionsBanner::isNeeded(const PermissionReadings& readings, bool needsInputMonitoring)
{
    return micMissing(readings) || readings.ax != PermissionState::granted ||
           (needsInputMonitoring && readings.input != PermissionState::granted);
}

QString PermissionsBanner::messageKey(const PermissionReadings& readings)
{
    if (micMissing(readings)) {
        switch (readings.micIssue) {
        case PermissionIssue::noSoundServer:
            return QStringLiteral("home.perm.mic.no_sound_server");
        case PermissionIssue::noInputDevice:
            return QStringLiteral("home.perm.mic.no_input");
        case PermissionIssue::captureFailed:
            return QStringLiteral("perm.issue.capture_failed");
        case PermissionIssue::sandboxUndecided:
            return QStringLiteral("perm.issue.sandbox");
        default:
            return QStringLiteral("home.perm.mic");
        }
    }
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

bool PermissionsBanner::canFix(const PermissionReadings& readings)
{
    if (micMissing(readings))
        return readings.micIssue != PermissionIssue::noSoundServer;
    return readings.ax == PermissionState::granted || readings.axIssue != PermissionIssue::noPortal;
}

void PermissionsBanner::fix()
{
    if (!canFix(m_readings))
        return;
    if (micMissing(m_readings)) {
        if (m_readings.micIssue == PermissionIssue::sandboxUndecided) {
            // The monitor outlives the banner, which the answer may find already rebuilt.
            PermissionSource* monitor = &m_monitor;
            m_monitor.requestMicrophone([monitor] { monitor->refresh(); });
        } else {
            // No input, a refusal or a stream that did not start: the sound settings choose and
            // unmute the inputs.
            m_monitor.openMicrophoneSettings();
        }
    } else if (m_readings.ax != PermissionState::granted) {
        m_monitor.requestAccessibility();
    } else {
        m_monitor.requestInputMonitoring();
    }
}
