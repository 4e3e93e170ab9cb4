#pragma once

#include <QObject>

// In-process notices between subsystems that do not know each other.
class AppEvents : public QObject {
    Q_OBJECT
public:
    static AppEvents& shared();

signals:
    // The Dock/taskbar setting changed; the app shell applies its window policy again.
    void dockPreferenceChanged();
    // The system woke; the account session refreshes the signed-in profile.
    void shouldRefreshSession();
};
