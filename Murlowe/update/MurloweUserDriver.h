#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/platform/UpdateRelauncher.h"
#include "Murlowe/update/UpdateUserDriver.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class UpdateFlowModel;

// Turns an update cycle into the phases of the flow model and shows or hides the update window.
// A found update downloads without asking; the install is left to the user in the window or, in
// silent mode, to ten seconds in a row of idle dictation, and the restart into the new build then
// waits until nothing is under way again and asks it to come quietly. Main thread only.
class MurloweUserDriver : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    struct Services {
        UpdateFlowModel& model;
        std::function<void()> presentWindow;
        std::function<void()> dismissWindow;
        // Dictation is recording or transcribing, or a sheet with unsaved input is open.
        std::function<bool()> isBusy;
        std::function<void()> onSilentFinished;
        Scheduler& scheduler;
        UpdateRelauncher& relauncher;
        QString relaunchProgram;
        bool runningOutsideApplications = false;
    };

    static constexpr double kRequiredIdleSeconds = 10;
    static constexpr double kIdlePollIntervalSeconds = 1;

    explicit MurloweUserDriver(Services services, QObject* parent = nullptr);

    void beginSilentInstall();
    void endSilentInstall();
    // Automatic updates were turned off: a silent run stops before anything is installed.
    void abandonSilentInstall();
    bool isSilent() const { return m_silent; }

    // The description's list items (or its lines) as plain text, in order, empty ones dropped.
    static QStringList releaseNotes(const std::optional<QString>& description);

    void showUserInitiatedUpdateCheck(Cancellation cancellation) override;
    void showUpdateFound(const UpdateItem& item, Reply reply) override;
    void showUpdateNotFound(const QString& message, Acknowledgement acknowledgement) override;
    void showUpdaterError(const QString& message, Acknowledgement acknowledgement) override;
    void showDownloadInitiated(Cancellation cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(quint64 bytes) override;
    void showDownloadDidReceiveData(quint64 bytes) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate() override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;
    void dismissUpdateInstallation() override;

private:
    static QString stripHTML(const QString& text);
    void scheduleSilentInstall(Reply reply);
    void scheduleIdlePoll();
    void tickIdle();
    void stopIdleWait();
    // After a silent install: once nothing is under way, the new build starts quietly.
    void relaunchSilentlyWhenIdle();
    void relaunchOrOfferAgain(UpdateRelauncher::Arrival arrival);
    void relaunchInstalledApp(UpdateRelauncher::Arrival arrival, std::function<void()> onFailure);
    void updateDownloadFraction();

    Services m_services;
    UpdateFlowModel& m_model;
    bool m_silent = false;
    bool m_abandonWhenReady = false;
    Reply m_silentReply;
    ScheduledCall m_idlePoll;
    ScheduledCall m_relaunchWait;
    double m_continuousIdleSeconds = 0;
};
