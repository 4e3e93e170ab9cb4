#pragma once

#include "Murlowe/base/PermissionSource.h"
#include "Murlowe/screens/BannerFrame.h"

// Names the first missing permission (microphone, then Accessibility, then Input Monitoring) and
// offers the one step that puts it right.
class PermissionsBanner : public BannerFrame {
    Q_OBJECT
public:
    PermissionsBanner(PermissionReadings readings, PermissionSource& monitor, QWidget* parent = nullptr);

    // Whether the banner belongs on screen for these readings.
    static bool isNeeded(const PermissionReadings& readings, bool needsInputMonitoring);
    static QString messageKey(const PermissionReadings& readings);

    QString message() const;
    void fix();

private:
    PermissionReadings m_readings;
    PermissionSource& m_monitor;
};
