/*
 * Decides when to look for updates and whether a run is silent or shown. start() stops early
 * without a feed address or a writable install layout; otherwise it builds window, driver and
 * updater in that order, and the other methods take a set m_updater to mean that this copy can
 * update. Timer and activation checks go through checkSilently, which picks a silent install or a
 * mere probe by the setting. Results come back through the two updaterDid methods, which keep the
 * availability state. m_silentInstallInProgress is set when a silent run begins and cleared by the
 * driver's callback or a manual check.
 */
#include "Murlowe/update/UpdateController.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/update/MurloweUserDriver.h"
#include "Murlowe/update/UpdateNotifier.h"
#include "Murlowe/update/UpdateSignature.h"
#include "Murlowe/update/Updater.h"

#include <QGuiApplication>

UpdateController::UpdateController(Services services, QObject* parent)
    : UpdateControlling(parent), m_services(std::move(services))
{
    connect(&m_services.notifier, &UpdateNotifier::updateNoticeOpened, this,
            &UpdateController::checkForUpdatesManually);
}

UpdateController::~UpdateController()
{
    // If start() never made the connection, the handle is default-constructed and disconnecting it
    // does nothing.
    disconnect(m_activeObserver);
}

void UpdateController::start()
{
    if (m_updater)
        return;
    if (m_services.feedUrl.isEmpty()) {
        SystemLog::write(
            QStringLiteral("Murlowe: обновления не запущены — в этой сборке не задан адрес ленты "
                           "обновлений"));
        m_unavailable = Unavailable::noFeed;
        emit selfUpdatingChanged();
        return;
    }
    const std::optional<InstallLayout>& layout = m_services.installLayout;
    if (!layout || !layout->userWritable()) {
        SystemLog::write(
            QStringLiteral("Murlowe: обновления не запущены — программу устанавливает и обновляет "
                           "менеджер пакетов системы"));
        m_unavailable = Unavailable::packageManaged;
        emit selfUpdatingChanged();
        return;
    }

    m_windowController = m_services.makeWindow(m_flowModel);
    // The driver's callbacks capture this raw pointer, so m_windowController must keep the window
    // for as long as the driver can call them. It is declared before m_driver and therefore
    // destroyed after it.
    UpdateWindowControlling* window = m_windowController.get();
    m_driver = std::make_unique<MurloweUserDriver>(MurloweUserDriver::Services{
        .model = m_flowModel,
        .presentWindow = [window] { window->present(); },
        .dismissWindow = [window] { window->dismiss(); },
        .isBusy = [this] { return m_services.dictationBusy() || m_services.unsavedInputOpen(); },
        .onSilentFinished = [this] { m_silentInstallInProgress = false; },
        .scheduler = m_services.scheduler,
        .relauncher = m_services.relauncher,
        .relaunchProgram = layout->currentProgram(),
        .runningOutsideApplications = layout->outsideHome(m_services.homePath),
    });

    // The updater works with the driver, which has to outlive it: m_updater is declared after
    // m_driver and so goes first. It stays a local until it has started, because a non-null
    // m_updater tells the other methods that updates work. After a failure m_updater is still
    // null, and another start() tries again.
    auto updater = std::make_unique<Updater>(
        Updater::Configuration{
            .feedUrl = m_services.feedUrl,
            .publicKey = UpdateSignature::decodePublicKey(m_services.publicKey).value_or(QByteArray()),
            .currentBuild = m_services.currentBuild,
            .architecture = m_services.architecture,
            .layout = *layout,
        },
        *m_driver, *this);
    if (const std::optional<QString> failure = updater->start()) {
        SystemLog::error(QStringLiteral("Murlowe: не удалось запустить обновление — ") + *failure);
        m_unavailable = Unavailable::startFailed;
        m_startFailure = *failure;
        emit selfUpdatingChanged();
        return;
    }
    m_updater = std::move(updater);
    // m_updater is already set here, so a slot that asks whyNotSelfUpdating() gets nothing instead
    // of the old reason.
    emit selfUpdatingChanged();

    checkSilently();
    scheduleHourlyCheck();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_activeObserver = connect(application, &QGuiApplication::applicationStateChanged, this,
                                   [this](Qt::ApplicationState state) {
                                       if (state == Qt::ApplicationActive)
                                           checkSilentlySoon();
                                   });
    }
}

void UpdateController::scheduleHourlyCheck()
{
    // Each scheduled call arms the next one itself, which keeps the checks repeating.
    m_hourlyCheck = m_services.scheduler.schedule(kCheckIntervalSeconds, [this] {
        scheduleHourlyCheck();
        checkSilently();
    });
}

void UpdateController::checkSilentlySoon()
{
    m_activationCheck = m_services.scheduler.schedule(-1, [this] { checkSilently(); });
}

void UpdateController::checkSilently()
{
    if (!m_updater)
        return;
    // The setting is read at each check, so a change takes effect at the next one without a
    // restart. With automatic installs off, the probe looks for information without starting an
    // install run.
    if (m_services.settings.autoInstallUpdates())
        startSilentInstallIfNeeded();
    else
        m_updater->checkForUpdateInformation();
}

void UpdateController::startSilentInstallIfNeeded()
{
    // One run at a time, and never one that takes over a check the user is watching.
    if (m_silentInstallInProgress || m_updater->cycleInProgress())
        return;
    // The flag and the driver's silent mode are set before the check starts, so whatever the check
    // reports to the driver already finds it silent.
    m_silentInstallInProgress = true;
    m_driver->beginSilentInstall();
    m_updater->checkForUpdates();
}

void UpdateController::checkForUpdatesManually()
{
    if (m_updater) {
        // Silent mode ends before the check, so a silent run in progress gives way to one the user
        // can see. Clicking the update notice takes this same path.
        m_silentInstallInProgress = false;
        m_driver->endSilentInstall();
        m_updater->checkForUpdates();
        return;
    }
    // Saying "up to date" here would be untrue: this copy cannot look for updates at all.
    const QString reason = whyNotSelfUpdating().value_or(QString());
    switch (m_unavailable) {
    case Unavailable::packageManaged:
        m_services.toasts.showInfo(reason, 5);
        break;
    case Unavailable::startFailed:
        m_services.toasts.showError(reason);
        break;
    case Unavailable::notStarted:
    case Unavailable::noFeed:
        m_services.toasts.showInfo(reason);
        break;
    }
}

std::optional<QString> UpdateController::whyNotSelfUpdating() const
{
    if (m_updater)
        return std::nullopt;
    // m_unavailable keeps its last value even after a later successful start, which is why
    // m_updater is tested first.
    switch (m_unavailable) {
    case Unavailable::packageManaged:
        return L("update.unavailable.package_manager");
    case Unavailable::startFailed:
        return L("update.unavailable.failed", m_startFailure);
    case Unavailable::notStarted:
    case Unavailable::noFeed:
        break;
    }
    return L("update.unavailable.build");
}

void UpdateController::setAutoInstall(bool enabled)
{
    // Switching on needs nothing here: the next checkSilently() reads the setting and starts a
    // silent run.
    if (m_updater && !enabled)
        m_driver->abandonSilentInstall();
}

void UpdateController::presentInstallWindowPreview()
{
    // The preview also works when start() built no window. It writes to the same flow model as a
    // real update and replaces both button actions, so pressing install merely logs and cancel
    // closes the window.
    if (!m_windowController)
        m_windowController = m_services.makeWindow(m_flowModel);
    m_flowModel.setVersion(QStringLiteral("0.2"));
    m_flowModel.setReleaseNotes({L("update.preview.note.start"), L("update.preview.note.hotkey"),
                                 L("update.preview.note.interface")});
    m_flowModel.installAction = [] { SystemLog::write(QStringLiteral("Murlowe: [preview] install tapped")); };
    m_flowModel.cancelAction = [this] {
        if (m_windowController)
            m_windowController->dismiss();
    };
    m_flowModel.setPhase(UpdateFlowModel::Phase::Kind::readyToInstall);
    m_windowController->present();
}

void UpdateController::updaterDidFindValidUpdate(const UpdateItem& item)
{
    // Both values are stored before the signal, so its slots read the new version and flag
    // together.
    m_latestVersionString = item.displayVersion;
    m_updateAvailable = true;
    emit availabilityChanged();
    SystemLog::write(QStringLiteral("Murlowe: доступно обновление — ") + item.displayVersion);
    // With automatic installs on there is no notice, since the silent run handles the update.
    if (!m_services.settings.autoInstallUpdates())
        m_services.notifier.notifyUpdateAvailable(item.displayVersion);
}

void UpdateController::updaterDidNotFindUpdate()
{
    m_updateAvailable = false;
    m_latestVersionString.reset();
    emit availabilityChanged();
    SystemLog::write(QStringLiteral("Murlowe: обновлений нет (вы на последней версии)"));
}
