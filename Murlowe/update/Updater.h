#pragma once

#include "Murlowe/update/InstallLayout.h"
#include "Murlowe/update/UpdateItem.h"
#include "Murlowe/update/UpdateUserDriver.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QFile;
class QNetworkReply;
class UpdaterDelegate;

// Keeps an installation current from a signed feed. A check reads the feed; a full cycle then
// downloads the archive into the private staging folder, checks its length and signed digest before
// unpacking it, waits for the driver's go-ahead and switches "current" to the new build. One
// cycle runs at a time: a check asked for during one shows the running cycle again instead of
// starting a second. Main thread only.
class Updater : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QUrl feedUrl;
        QByteArray publicKey; // 32 bytes
        qint64 currentBuild = 0;
        QString architecture;
        InstallLayout layout;
    };

    Updater(Configuration configuration, UpdateUserDriver& driver, UpdaterDelegate& delegate,
            QObject* parent = nullptr);
    ~Updater() override;

    // Why the updater cannot run (its localised text), or nothing when it can.
    std::optional<QString> start();
    // A full cycle reported through the driver.
    void checkForUpdates();
    // A probe of the feed whose outcome only the delegate hears.
    void checkForUpdateInformation();
    // A cycle is under way (its result not yet acknowledged).
    bool cycleInProgress() const { return m_stage != Stage::none; }

private:
    enum class Stage {
        none,
        checking,
        awaitingFoundReply,
        downloading,
        preparing,
        readyToInstall,
        installing,
        awaitingAcknowledgement
    };
    // Why a feed could not be used: the key of the text the user sees and the detail the log keeps.
    struct FeedFailure {
        QString messageKey;
        QString detail;
    };
    using FeedResult = std::variant<std::optional<UpdateItem>, FeedFailure>;

    void fetchFeed(std::function<void(FeedResult)> done);
    void beginCycle();
    void showCycleAgain();
    void startDownload();
    void receiveArchiveData();
    void finishDownload();
    void prepare();
    void install();
    void fail(const QString& message, const QString& detail);
    void endCycle();
    void stopTransfer();

    UpdateUserDriver::Cancellation cancellation();
    UpdateUserDriver::Acknowledgement acknowledgement();
    UpdateUserDriver::Reply reply(Stage awaited, std::function<void()> onInstall);

    Configuration m_configuration;
    UpdateUserDriver& m_driver;
    UpdaterDelegate& m_delegate;
    QNetworkAccessManager m_network;
    bool m_started = false;
    Stage m_stage = Stage::none;
    quint64 m_cycle = 0; // bumped whenever a cycle begins or ends, so late answers are ignored
    std::optional<UpdateItem> m_item;
    std::optional<qint64> m_installedBuild;
    QPointer<QNetworkReply> m_transfer;
    std::unique_ptr<QFile> m_download;
    qint64 m_received = 0;
};
