/*
 * Builds the message for a capture failure from the localized text of its case, followed by the
 * detail in brackets when there is one.
 */
#include "Murlowe/dictation/AudioCaptureError.h"

#include "Murlowe/base/Localization.h"

QString AudioCaptureError::localizedDescription() const
{
    QString text;
    // Without a default branch, the compiler can warn when a new case lacks its text.
    switch (m_case) {
    case Case::cancelled:
        text = L(QStringLiteral("dictation.capture.cancelled"));
        break;
    case Case::deviceUnavailable:
        text = L(QStringLiteral("dictation.capture.device_unavailable"));
        break;
    case Case::deviceBusy:
        text = L(QStringLiteral("dictation.capture.device_busy"));
        break;
    case Case::startFailed:
        text = L(QStringLiteral("dictation.capture.start_failed"));
        break;
    case Case::noSoundServer:
        text = L(QStringLiteral("dictation.capture.no_sound_server"));
        break;
    case Case::nothingRecorded:
        text = L(QStringLiteral("dictation.capture.nothing_recorded"));
        break;
    }
    // With detail "x" the result ends in " (x)"; an empty detail adds no brackets.
    return m_detail.isEmpty() ? text : text + QStringLiteral(" (") + m_detail + QLatin1Char(')');
}
