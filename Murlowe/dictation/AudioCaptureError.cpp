#include "Murlowe/dictation/AudioCaptureError.h"

QString AudioCaptureError::localizedDescription() const
{
    switch (m_case) {
    case Case::cancelled:
        return QStringLiteral("dictation.capture.cancelled");
    case Case::deviceUnavailable:
        return QStringLiteral("dictation.capture.device_unavailable");
    case Case::startFailed:
        break;
    }
    return QStringLiteral("dictation.capture.start_failed");
}
