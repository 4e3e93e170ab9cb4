#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/base/UpdateControlling.h"
#include "Murlowe/update/InstallLayout.h"
#include "Murlowe/update/UpdateFlowModel.h"
#include "Murlowe/update/UpdateWindowControlling.h"
#include "Murlowe/update/UpdaterDelegate.h"

#include <QMetaObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class MurloweUserDriver;
class UpdateRelauncher;
class ToastCenter;
class UpdateNotifier;
class Updater;

// Keeps Murlowe current: checks at start, hourly, on every activation and when asked; with
// automatic updates on, a found update installs silently once dictation has been idle for ten
// seconds and no sheet holds unsaved input, and the new build, started once that holds again, comes
// quietly; with them off, background checks only probe and the notifier announces each new version
// once. Main thread only.
class UpdateController : public UpdateControlling, public UpdaterDelegate {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        ToastCenter& toasts;
        Scheduler& scheduler;
        UpdateNotifier& notifier;
        UpdateRelauncher& relauncher;
        UpdateWindowControlling::Factory makeWindow;
        // A dictation is under way, or its paste has not had its time yet.
        std::function<bool()> dictationBusy;
        std::function<bool()> unsavedInputOpen;
        QUrl feedUrl;                               // empty: this build has no updater
        QString publicKey;                          // Ed25519, base64 or hex
        std::optional<InstallLayout> installLayout; // none: not a self-updating installation
        qint64 currentBuild = 0;
        QString architecture;
        QString homePath;
    };

    static constexpr double kCheckIntervalSeconds = 3600;

    explicit UpdateController(Services services, QObject* parent = nullptr);
    ~UpdateController() override;

    void start() override;
    void checkSilently() override;
    void checkForUpdatesManually() override;
    void presentInstallWindowPreview() override;
    void setAutoInstall(bool enabled) override;
    bool updateAvailable() const override { return m_updateAvailable; }
    std::optional<QString> latestVersionString() const override { return m_latestVersionString; }
    std::optional<QString> whyNotSelfUpdating() const override;

    UpdateFlowModel& flowModel() { return m_flowModel; }
    UpdateWindowControlling* windowController() const { return m_windowController.get(); }
    bool silentInstallInProgress() const { return m_silentInstallInProgress; }

    void updaterDidFindValidUpdate(const UpdateItem& item) override;
    void updaterDidNotFindUpdate() override;

private:
    enum class Unavailable { notStarted, noFeed, packageManaged, startFailed };

    void startSilentInstallIfNeeded();
    void scheduleHourlyCheck();
    void checkSilentlySoon();

    Services m_services;
    bool m_updateAvailable = false;
    std::optional<QString> m_latestVersionString;
    UpdateFlowModel m_flowModel;
    std::unique_ptr<UpdateWindowControlling> m_windowController;
    std::unique_ptr<MurloweUserDriver> m_driver;
    std::unique_ptr<Updater> m_updater;
    bool m_silentInstallInProgress = false;
    Unavailable m_unavailable = Unavailable::notStarted;
    QString m_startFailure;
    ScheduledCall m_hourlyCheck;
    ScheduledCall m_activationCheck;
    QMetaObject::Connection m_activeObserver;
};
