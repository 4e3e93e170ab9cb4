#pragma once

#include "Murlowe/base/PermissionSource.h"
#include "Murlowe/screens/BannerFrame.h"

// Names the first missing permission (microphone, then Accessibility, then Input Monitoring), the
// microphone by what keeps it (no sound server, no input, a refusal, a stream that did not start), and
// offers the one step that puts it right, or no button where nothing here can.
class PermissionsBanner : public BannerFrame {
    Q_OBJECT
public:
    PermissionsBanner(PermissionReadings readings, PermissionSource& monitor, QWidget* parent = nullptr);

    // Whether the banner belongs on screen for these readings. A microphone not read yet is missing
    // nothing.
    static bool isNeeded(const PermissionReadings& readings, bool needsInputMonitoring);
    static QString messageKey(const PermissionReadings& readings);

    QString message() const;
    // Whether the button has something to do: nothing here brings a sound server back, nor makes a
    // desktop offer a portal it lacks.
    static bool canFix(const PermissionReadings& readings);
    void fix();

private:
    PermissionReadings m_readings;
    PermissionSource& m_monitor;
};
