/*
 * Plays the user in updater tests: it turns driver calls into lists of words that a test compares
 * in order, and replies within the same call so that a run goes on by itself. Found and ready
 * reports get the choices set beforehand, and reports that carry an acknowledgement have it called
 * at once. Driver calls and delegate calls go into separate lists, so their order relative to each
 * other is not kept.
 */
#pragma once

#include "Murlowe/update/UpdateUserDriver.h"
#include "Murlowe/update/UpdaterDelegate.h"

#include <QStringList>
#include <optional>

// Writes down every driver operation as a word and answers found and ready reports as told.
class RecordingUpdateDriver final : public UpdateUserDriver, public UpdaterDelegate {
public:
    // With none the found reply is dropped uncalled, whereas an unanswered ready reply is kept in
    // pendingReady.
    std::optional<Choice> answerToFound = Choice::install;
    std::optional<Choice> answerToReady = Choice::install; // none: keep the reply for later
    QStringList operations;
    QStringList delegateCalls;
    // Filled when a ready report comes while answerToReady is none; calling it later lets the run
    // go on.
    Reply pendingReady;
    quint64 receivedBytes = 0;
    QString lastMessage;

    void showUserInitiatedUpdateCheck(Cancellation) override { operations << QStringLiteral("check"); }
    void showUpdateFound(const UpdateItem& item, Reply reply) override
    {
        operations << QStringLiteral("found ") + item.displayVersion;
        if (answerToFound)
            reply(*answerToFound);
    }
    void showUpdateNotFound(const QString&, Acknowledgement acknowledgement) override
    {
        operations << QStringLiteral("not found");
        acknowledgement();
    }
    void showUpdaterError(const QString& message, Acknowledgement acknowledgement) override
    {
        operations << QStringLiteral("error");
        lastMessage = message;
        acknowledgement();
    }
    void showDownloadInitiated(Cancellation) override { operations << QStringLiteral("download"); }
    void showDownloadDidReceiveExpectedContentLength(quint64 bytes) override
    {
        operations << QStringLiteral("length %1").arg(bytes);
    }
    // Summed and not listed, because the number of chunks depends on the transfer and would make
    // the operations differ between runs.
    void showDownloadDidReceiveData(quint64 bytes) override { receivedBytes += bytes; }
    void showDownloadDidStartExtractingUpdate() override { operations << QStringLiteral("extracting"); }
    void showReadyToInstallAndRelaunch(Reply reply) override
    {
        operations << QStringLiteral("ready");
        if (answerToReady)
            reply(*answerToReady);
        else
            pendingReady = std::move(reply);
    }
    void showInstallingUpdate() override { operations << QStringLiteral("installing"); }
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override
    {
        operations << (relaunched ? QStringLiteral("installed, relaunched") : QStringLiteral("installed"));
        acknowledgement();
    }
    void dismissUpdateInstallation() override { operations << QStringLiteral("dismiss"); }

    void updaterDidFindValidUpdate(const UpdateItem& item) override
    {
        delegateCalls << QStringLiteral("found ") + item.displayVersion;
    }
    void updaterDidNotFindUpdate() override { delegateCalls << QStringLiteral("not found"); }
};
