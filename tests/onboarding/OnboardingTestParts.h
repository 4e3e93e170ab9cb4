#pragma once

#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/platform/SystemSettingsOpener.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/ScriptedGrants.h"

#include <QHash>
#include <QPromise>
#include <QStringList>
#include <mutex>

// Grants as a test sets them, and what the screens asked of the desktop.
struct ScriptedDesktop : ScriptedGrants {
    int micRequests = 0;
    // What would have been started, as "program arg…", and "help" for the help section.
    QStringList opened;
    QStringList installedTools;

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
