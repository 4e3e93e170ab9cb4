#pragma once

#include <QWidget>
#include <functional>

class MainButton;
class PermissionsMonitor;
class PermissionRow;
class QAbstractButton;
class QLabel;
class SystemSettingsOpener;

// The permissions step: a row per grant the app needs here (the microphone, the paste and the
// global hotkey), each following its monitor's readings, a restart while the paste or the hotkey
// is missing, and a continue that never blocks. Main thread.
class PermissionsView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The application's one poller, shared with the home screen's banner.
        PermissionsMonitor& monitor;
        std::function<void()> relaunch; // the restart button
        SystemSettingsOpener& settings;
        std::function<bool()> requestMicrophone;
        // The paste's and the hotkey's buttons where the desktop's own dialogs put them right
        // (Wayland); unset: the desktop's keyboard settings, as on X11.
        std::function<void()> requestAccessibility = {};
        std::function<void()> requestInputMonitoring = {};
    };

    PermissionsView(Services services, std::function<void()> onContinue, QWidget* parent = nullptr);
    ~PermissionsView() override;

    void retranslate();

    PermissionsMonitor& monitor() { return m_services.monitor; }
    bool allGranted() const;
    bool isRestartShown() const;
    PermissionRow* microphoneRow() const { return m_microphone; }
    PermissionRow* accessibilityRow() const { return m_accessibility; }
    PermissionRow* inputMonitoringRow() const { return m_inputMonitoring; }
    QAbstractButton* restartButton() const { return m_restart; }
    MainButton* continueButton() const { return m_continue; }
    bool isNoteShown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void requestMic();
    void render();

    Services m_services;
    std::function<void()> m_onContinue;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    PermissionRow* m_microphone = nullptr;
    PermissionRow* m_accessibility = nullptr;
    PermissionRow* m_inputMonitoring = nullptr;
    QAbstractButton* m_restart = nullptr;
    QLabel* m_note = nullptr;
    MainButton* m_continue = nullptr;
};
