/*
 * Drives one update at a time through the stages in m_stage: feed check, offer, download, digest
 * check with unpacking, and installation. Every stage is reported to the user driver, whose
 * answers come back through the closures made by cancellation(), acknowledgement() and reply().
 * Network work is asynchronous, while hashing, unpacking and installing run on worker threads.
 * Each late result or answer is therefore compared with m_cycle and m_stage, and dropped when the
 * cycle has moved on. start() must succeed before either kind of check does anything.
 */
#include "Murlowe/update/Updater.h"

#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/update/UpdateFeed.h"
#include "Murlowe/update/UpdateInstaller.h"
#include "Murlowe/update/UpdateSignature.h"
#include "Murlowe/update/UpdaterDelegate.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>

namespace {

constexpr int kTransferTimeoutMs = 60'000;

// What went wrong while preparing a download: the text the user sees and the detail the log keeps.
struct Preparation {
    // Empty means success. The worker returns only the key, and the text is looked up when the
    // result is handled.
    std::optional<QString> messageKey;
    QString detail;
};

} // namespace

Updater::Updater(Configuration configuration, UpdateUserDriver& driver, UpdaterDelegate& delegate,
                 QObject* parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_driver(driver), m_delegate(delegate)
{
    // Never from https down to http, and a stalled transfer ends instead of hanging the cycle.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setTransferTimeout(kTransferTimeoutMs);
}

Updater::~Updater()
{
    // Disconnects the transfer's handlers first, so that aborting it cannot call finishDownload()
    // on an object being destroyed.
    stopTransfer();
}

std::optional<QString> Updater::start()
{
    if (!UpdateFeed::isAllowedAddress(m_configuration.feedUrl))
        return L("update.error.feed_address");
    if (m_configuration.publicKey.size() != UpdateSignature::kPublicKeyBytes)
        return L("update.error.public_key");
    m_started = true;
    return std::nullopt;
}

void Updater::checkForUpdates()
{
    if (!m_started)
        return;
    // A result waiting to be acknowledged does not block a new check: beginCycle() raises m_cycle,
    // which makes the old acknowledgement do nothing. In the other stages the running cycle is
    // shown again, so two never overlap.
    if (m_stage == Stage::none || m_stage == Stage::awaitingAcknowledgement)
        beginCycle();
    else
        showCycleAgain();
}

void Updater::checkForUpdateInformation()
{
    if (!m_started)
        return;
    // Leaves m_stage, m_cycle and the driver alone, so this quiet check can run beside a visible
    // cycle. Its failure reaches only the log.
    fetchFeed([this](FeedResult result) {
        if (const FeedFailure* failure = std::get_if<FeedFailure>(&result)) {
            SystemLog::warning(QStringLiteral("Murlowe: проверка обновлений не удалась — ") +
                               failure->detail);
            return;
        }
        if (const auto& item = std::get<std::optional<UpdateItem>>(result))
            m_delegate.updaterDidFindValidUpdate(*item);
        else
            m_delegate.updaterDidNotFindUpdate();
    });
}

void Updater::fetchFeed(std::function<void(FeedResult)> done)
{
    QNetworkRequest request(m_configuration.feedUrl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // The aborted reply still emits finished, with an error set, so an oversized feed is
        // reported through the error branch below like any failed request.
        if (received > UpdateFeed::kMaximumFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            done(FeedFailure{QStringLiteral("update.error.feed"), reply->errorString()});
            return;
        }
        // The base for relative archive addresses is where the feed really came from.
        const QUrl base = reply->url();
        // The process keeps its currentBuild after an installation. With 40 running and 42 just
        // installed the baseline is 42, so the check starts from the installed build rather than
        // the running one.
        const qint64 baseline = std::max(m_configuration.currentBuild, m_installedBuild.value_or(0));
        auto parsed = UpdateFeed::newestUpdate(reply->readAll(), base, m_configuration.architecture, baseline,
                                               m_configuration.publicKey);
        if (const auto* invalid = std::get_if<UpdateFeed::Invalid>(&parsed)) {
            if (invalid->kind == UpdateFeed::Invalid::Kind::notSigned)
                done(FeedFailure{QStringLiteral("update.error.feed_signature"), invalid->reason});
            else
                done(FeedFailure{QStringLiteral("update.error.feed"),
                                 QStringLiteral("unreadable feed: ") + invalid->reason});
        } else
            done(std::get<std::optional<UpdateItem>>(std::move(parsed)));
    });
}

void Updater::beginCycle()
{
    // Raised before any closure is made, since each one captures the number it belongs to.
    ++m_cycle;
    m_item.reset();
    m_stage = Stage::checking;
    m_driver.showUserInitiatedUpdateCheck(cancellation());
    const quint64 cycle = m_cycle;
    fetchFeed([this, cycle](FeedResult result) {
        // Cancelling cycle 3 raises m_cycle to 4, so a feed that arrives later for 3 is dropped
        // here.
        if (cycle != m_cycle || m_stage != Stage::checking)
            return;
        if (const FeedFailure* failure = std::get_if<FeedFailure>(&result)) {
            fail(L(failure->messageKey), failure->detail);
            return;
        }
        const auto& item = std::get<std::optional<UpdateItem>>(result);
        if (!item) {
            m_stage = Stage::awaitingAcknowledgement;
            m_delegate.updaterDidNotFindUpdate();
            m_driver.showUpdateNotFound(L("update.up_to_date.window"), acknowledgement());
            return;
        }
        m_item = *item;
        // The stage is set before the driver is called, here and in the other steps, because an
        // answer given at once from inside that call is accepted only in the stage it was made
        // for.
        m_stage = Stage::awaitingFoundReply;
        m_delegate.updaterDidFindValidUpdate(*item);
        // The delegate call above may have ended this cycle or begun another, and then the offer
        // no longer holds.
        if (cycle == m_cycle)
            m_driver.showUpdateFound(*item, reply(Stage::awaitingFoundReply, [this] { startDownload(); }));
    });
}

void Updater::showCycleAgain()
{
    // Repeats the driver calls of the current stage with new closures for the same cycle. Old and
    // new closures are both valid until the first one used moves the stage on.
    switch (m_stage) {
    case Stage::checking:
        m_driver.showUserInitiatedUpdateCheck(cancellation());
        break;
    case Stage::downloading:
        m_driver.showDownloadInitiated(cancellation());
        m_driver.showDownloadDidReceiveExpectedContentLength(quint64(m_item->archiveLength));
        // The driver is told of chunks, not totals, so what has arrived so far is sent as one
        // chunk. With 400 of 1000 bytes received it gets 1000 as the length, then 400, and the
        // next 100 bytes as 100.
        m_driver.showDownloadDidReceiveData(quint64(m_received));
        break;
    case Stage::preparing:
        m_driver.showDownloadDidStartExtractingUpdate();
        break;
    case Stage::readyToInstall:
        m_driver.showReadyToInstallAndRelaunch(reply(Stage::readyToInstall, [this] { install(); }));
        break;
    case Stage::none:
    case Stage::awaitingFoundReply:
    case Stage::installing:
    case Stage::awaitingAcknowledgement:
        break;
    }
}

void Updater::startDownload()
{
    const QString path = UpdateInstaller::prepareDownloadPath(m_configuration.layout);
    m_download = std::make_unique<QFile>(path);
    // An empty path means the staging folder could not be made. Truncate drops the bytes of an
    // earlier download, as m_received starts again from 0.
    if (path.isEmpty() || !m_download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(L("update.error.staging"), m_configuration.layout.stagingFolder());
        return;
    }
    m_stage = Stage::downloading;
    m_received = 0;
    m_driver.showDownloadInitiated(cancellation());
    m_driver.showDownloadDidReceiveExpectedContentLength(quint64(m_item->archiveLength));

    QNetworkRequest request(m_item->archiveUrl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_transfer = m_network.get(request);
    connect(m_transfer, &QNetworkReply::readyRead, this, &Updater::receiveArchiveData);
    connect(m_transfer, &QNetworkReply::finished, this, &Updater::finishDownload);
}

void Updater::receiveArchiveData()
{
    const QByteArray bytes = m_transfer->readAll();
    if (bytes.isEmpty())
        return;
    // Checked before writing, so the file never grows past the signed length: with 900 of 1000
    // bytes stored, a chunk of 200 fails and none of it is written. fail() also clears m_transfer,
    // so a caller has to look at m_stage before using it again.
    if (m_received + bytes.size() > m_item->archiveLength) {
        fail(L("update.error.size"),
             QStringLiteral("more than the %1 bytes the feed gives").arg(m_item->archiveLength));
        return;
    }
    if (m_download->write(bytes) != bytes.size()) {
        fail(L("update.error.staging"), m_download->errorString());
        return;
    }
    m_received += bytes.size();
    m_driver.showDownloadDidReceiveData(quint64(bytes.size()));
}

void Updater::finishDownload()
{
    if (m_stage != Stage::downloading)
        return;
    // Takes the bytes that came with the end of the transfer. This may itself fail the cycle,
    // hence the second look at the stage.
    receiveArchiveData();
    if (m_stage != Stage::downloading)
        return;
    const QNetworkReply::NetworkError error = m_transfer->error();
    const QString errorText = m_transfer->errorString();
    m_transfer->deleteLater();
    // Cleared before the checks below, so that a fail() from here on does not abort a reply that
    // has already finished.
    m_transfer = nullptr;
    if (error != QNetworkReply::NoError) {
        fail(L("update.error.download"), errorText);
        return;
    }
    // Too many bytes were refused on arrival, so this catches a transfer that ended early without
    // a network error.
    if (m_received != m_item->archiveLength) {
        fail(L("update.error.size"),
             QStringLiteral("%1 of %2 bytes received").arg(m_received).arg(m_item->archiveLength));
        return;
    }
    // QFile buffers its writes, so a full disk may show only now. Closing the file would not
    // report it.
    if (!m_download->flush()) {
        fail(L("update.error.staging"), m_download->errorString());
        return;
    }
    m_download.reset();
    prepare();
}

void Updater::prepare()
{
    m_stage = Stage::preparing;
    m_driver.showDownloadDidStartExtractingUpdate();
    // The worker gets copies of the layout and digest, since m_item may be reset on the main
    // thread while it runs.
    const quint64 cycle = m_cycle;
    const InstallLayout layout = m_configuration.layout;
    const QByteArray signedDigest = m_item->archiveSha256;
    // Hashing and unpacking a whole build would stall the window; nothing is unpacked before the
    // archive is the one the feed's signed entry names.
    QFuture<Preparation> preparing = QtConcurrent::run([layout, signedDigest]() -> Preparation {
        const QString download = UpdateInstaller::prepareDownloadPath(layout);
        // An unreadable file gives no digest, and an empty optional differs from any value, so it
        // counts as a mismatch too. The same holds for the empty path returned when the staging
        // folder cannot be made.
        if (UpdateSignature::fileDigest(download) != signedDigest)
            return {QStringLiteral("update.error.signature"),
                    QStringLiteral("bad signature: the archive is not the one the signed entry names")};
        if (std::optional<QString> failure = UpdateInstaller::unpack(layout))
            return {QStringLiteral("update.error.unpack"), *failure};
        return {};
    });
    guarded(this, preparing).then([this, cycle](const Preparation& preparation) {
        if (cycle != m_cycle || m_stage != Stage::preparing)
            return;
        if (preparation.messageKey) {
            fail(L(*preparation.messageKey), preparation.detail);
            return;
        }
        m_stage = Stage::readyToInstall;
        m_driver.showReadyToInstallAndRelaunch(reply(Stage::readyToInstall, [this] { install(); }));
    });
}

void Updater::install()
{
    m_stage = Stage::installing;
    m_driver.showInstallingUpdate();
    const quint64 cycle = m_cycle;
    const InstallLayout layout = m_configuration.layout;
    const qint64 build = m_item->build;
    const qint64 running = m_configuration.currentBuild;
    QFuture<std::optional<QString>> installing = QtConcurrent::run(
        [layout, build, running] { return UpdateInstaller::install(layout, build, running); });
    guarded(this, installing).then([this, cycle, build](const std::optional<QString>& failure) {
        if (cycle != m_cycle || m_stage != Stage::installing)
            return;
        if (failure) {
            fail(L("update.error.install"), *failure);
            return;
        }
        // Read by fetchFeed() as the baseline of later checks in this process.
        m_installedBuild = build;
        SystemLog::write(QStringLiteral("Murlowe: обновление установлено — ") + m_item->displayVersion);
        m_stage = Stage::awaitingAcknowledgement;
        // False because nothing here restarts the program; the running build goes on until the
        // next launch.
        m_driver.showUpdateInstalledAndRelaunched(false, acknowledgement());
    });
}

void Updater::fail(const QString& message, const QString& detail)
{
    SystemLog::error(QStringLiteral("Murlowe: обновление не удалось — ") + message + QStringLiteral(" (") +
                     detail + u')');
    // The transfer is stopped first, which closes the download file before clearStaging() removes
    // it. m_cycle stays the same, so the acknowledgement made below is valid, while late results
    // of the failed step are refused by their stage.
    stopTransfer();
    UpdateInstaller::clearStaging(m_configuration.layout);
    m_stage = Stage::awaitingAcknowledgement;
    m_driver.showUpdaterError(message, acknowledgement());
}

void Updater::endCycle()
{
    stopTransfer();
    // Makes every closure and pending result of the old cycle do nothing. Staged files are not
    // touched here: cancelling and dismissing clear them on their own, and fail() and a finished
    // installation have done so by the time of the acknowledgement.
    ++m_cycle;
    m_stage = Stage::none;
    m_item.reset();
}

void Updater::stopTransfer()
{
    if (m_transfer) {
        // abort() finishes the reply at once; its handlers must not see that as the download's end.
        disconnect(m_transfer, nullptr, this, nullptr);
        m_transfer->abort();
        m_transfer->deleteLater();
        m_transfer = nullptr;
    }
    // Closes the file, whether or not a transfer was running.
    m_download.reset();
}

UpdateUserDriver::Cancellation Updater::cancellation()
{
    return [this, guard = QPointer(this), cycle = m_cycle] {
        // The guard comes first because the driver may keep the closure longer than the Updater
        // lives, and the other tests read its members. Only checking and downloading can be
        // cancelled; once the archive is being unpacked or installed, the call is ignored. A feed
        // request still under way runs on, and its result is dropped.
        if (!guard || cycle != m_cycle || (m_stage != Stage::checking && m_stage != Stage::downloading))
            return;
        endCycle();
        UpdateInstaller::clearStaging(m_configuration.layout);
        m_driver.dismissUpdateInstallation();
    };
}

UpdateUserDriver::Acknowledgement Updater::acknowledgement()
{
    return [this, guard = QPointer(this), cycle = m_cycle] {
        if (guard && cycle == m_cycle && m_stage == Stage::awaitingAcknowledgement)
            endCycle();
    };
}

UpdateUserDriver::Reply Updater::reply(Stage awaited, std::function<void()> onInstall)
{
    return [this, guard = QPointer(this), cycle = m_cycle, awaited,
            onInstall = std::move(onInstall)](UpdateUserDriver::Choice choice) {
        // Lets an answer count once: startDownload() and install() both leave the awaited stage,
        // so a second call ends here.
        if (!guard || cycle != m_cycle || m_stage != awaited)
            return;
        if (choice == UpdateUserDriver::Choice::install) {
            onInstall();
            return;
        }
        endCycle();
        UpdateInstaller::clearStaging(m_configuration.layout);
        m_driver.dismissUpdateInstallation();
    };
}
