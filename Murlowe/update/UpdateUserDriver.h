#pragma once

#include "Murlowe/update/UpdateItem.h"

#include <QString>
#include <functional>

// What an update cycle tells the user side, step by step, and the answers it waits for. The
// Updater calls these on the main thread; every acknowledgement, cancellation and reply may be
// called once, at any later time, and does nothing once the cycle has moved on.
class UpdateUserDriver {
public:
    enum class Choice { install, dismiss };
    using Acknowledgement = std::function<void()>;
    using Cancellation = std::function<void()>;
    using Reply = std::function<void(Choice)>;

    virtual ~UpdateUserDriver() = default;

    virtual void showUserInitiatedUpdateCheck(Cancellation cancellation) = 0;
    virtual void showUpdateFound(const UpdateItem& item, Reply reply) = 0;
    virtual void showUpdateNotFound(const QString& message, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const QString& message, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated(Cancellation cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 bytes) = 0;
    virtual void showDownloadDidReceiveData(quint64 bytes) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showInstallingUpdate() = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
};
