#pragma once

#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/onboarding/PermissionsMonitor.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SystemSettingsOpener.h"
#include "tests/support/MemorySecrets.h"

#include <QHash>
#include <QPromise>
#include <QStringList>
#include <deque>
#include <mutex>

// Grants as a test sets them, and what the screens asked of the desktop.
struct ScriptedDesktop {
    PermissionReading mic{PermissionState::granted, PermissionIssue::none};
    PermissionReading ax{PermissionState::granted, PermissionIssue::none};
    PermissionReading input{PermissionState::granted, PermissionIssue::none};
    // Readings handed out one per read before falling back to `mic`.
    std::deque<PermissionReading> micQueue;
    int micReads = 0;
    int relaunches = 0;
    int micRequests = 0;
    // What would have been started, as "program arg…", and "help" for the help section.
    QStringList opened;
    QStringList installedTools;

    PermissionsMonitor::Services monitorServices(Scheduler& scheduler)
    {
        return {
            .microphone =
                [this] {
                    ++micReads;
                    if (micQueue.empty())
                        return mic;
                    const PermissionReading next = micQueue.front();
                    micQueue.pop_front();
                    return next;
                },
            .accessibility = [this] { return ax; },
            .inputMonitoring = [this] { return input; },
            .relaunch = [this] { ++relaunches; },
            .scheduler = scheduler,
        };
    }

    SystemSettingsOpener::Services openerServices()
    {
        return {
            .findExecutable =
                [this](const QString& program) {
                    return installedTools.contains(program) ? QStringLiteral("/usr/bin/") + program
                                                            : QString();
                },
            .startDetached =
                [this](const QString& program, const QStringList& arguments) {
                    opened << (QStringList{program} + arguments).join(u' ');
                    return true;
                },
            .openHelp = [this] { opened << QStringLiteral("help"); },
        };
    }
};

// An engine whose warm-up ends when the test says.
class HeldEngine final : public WhisperBridgeProtocol {
public:
    QPromise<void> warmUpPromise;

    QFuture<void> warmUp() override
    {
        warmUpPromise.start();
        return warmUpPromise.future();
    }
    QFuture<void> startRecording() override { return QtFuture::makeReadyFuture(); }
    QFuture<QString> stopAndTranscribe() override { return QtFuture::makeReadyFuture(QString()); }
    void shutdown() override {}
};
