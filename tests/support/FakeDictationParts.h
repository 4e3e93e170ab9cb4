#pragma once

#include "Murlowe/dictation/RecordingIndicator.h"
#include "Murlowe/dictation/TranscriptCorrection.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/platform/KeyInjector.h"
#include "tests/support/FakeClipboard.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

// An engine whose operations finish when the test says: each call leaves a promise to fulfil.
class FakeEngine final : public WhisperBridgeProtocol {
public:
    std::deque<std::shared_ptr<QPromise<void>>> starts;
    std::deque<std::shared_ptr<QPromise<QString>>> stops;
    int shutdowns = 0;
    // What missingModel() answers.
    std::optional<QString> missing;

    QFuture<void> warmUp() override;
    QFuture<void> startRecording() override;
    QFuture<QString> stopAndTranscribe() override;
    void shutdown() override { ++shutdowns; }
    std::optional<QString> missingModel() const override { return missing; }

    void finishStart();
    void failStart(const QString& description);
    void failStart(const QException& failure);
    // Fails the start as an engine does that found the microphone denied.
    void refuseStart();
    void finishStop(const QString& text);
    void failStop(const QString& description);
};

// Records what the indicator was told, as "show:Recording", "hide", "flashMicBusy:2.8".
class FakeIndicator final : public RecordingIndicator {
public:
    QStringList calls;

    void show(DictationState state) override;
    void hide() override { calls << QStringLiteral("hide"); }
    void flashNotSignedIn(double seconds) override
    {
        calls << QStringLiteral("flashNotSignedIn:%1").arg(seconds);
    }
    void flashMicBusy(double seconds) override { calls << QStringLiteral("flashMicBusy:%1").arg(seconds); }
    void flashMicBlocked(double seconds) override
    {
        calls << QStringLiteral("flashMicBlocked:%1").arg(seconds);
    }
    void flashModelMissing(double seconds) override
    {
        calls << QStringLiteral("flashModelMissing:%1").arg(seconds);
    }
    void flashOnClipboard(PasteOutcome outcome, double seconds) override
    {
        calls << QStringLiteral("flashOnClipboard:%1:%2")
                     .arg(PasteOutcomes::indicatorHintKey(outcome))
                     .arg(seconds);
    }
};

// Glossary correction replaces "мурлоу" by "Murlowe"; the clean-up finishes when the test says.
class FakeCorrection final : public TranscriptCorrection {
public:
    bool cleanUpActive = true;
    std::deque<std::shared_ptr<QPromise<QString>>> cleanUps;
    QStringList cleanUpInputs;
    double lastTimeout = 0;

    QString correctWithGlossary(const QString& text) override;
    bool isCleanUpActive() const override { return cleanUpActive; }
    QFuture<QString> cleanUp(const QString& raw, double timeoutSeconds) override;
    void finishCleanUp(const QString& text);
};

// Records the chords it is asked to send. `access` is what the desktop allows; a request for it is
// counted and answered at once with `grantOnRequest`, which then becomes the reading. Keys that went
// out are answered at once, or where `pasteFailsLater`, refused in a later turn of the event loop with
// the desktop's session ended, as a portal does. `whileKeysWait` runs between the call and the keys, as
// another program may act while a real injector holds them back; the keys' check is asked after it.
class FakeKeyInjector final : public KeyInjector {
public:
    int pastes = 0;
    PasteChord focusedChord = PasteChord::controlV;
    QList<PasteChord> chords;
    PermissionReading access{PermissionState::granted, PermissionIssue::none};
    bool pasteLands = true;
    bool pasteFailsLater = false;
    int accessRequests = 0;
    // How often the program said dictation is armed (where a desktop asks its consent then).
    int armedReports = 0;
    bool grantOnRequest = true;
    std::function<void()> whileKeysWait;

    bool isAvailable() override { return access.state == PermissionState::granted; }
    PermissionReading reading() override { return access; }
    void requestAccess(std::function<void(bool)> answered) override
    {
        ++accessRequests;
        if (grantOnRequest)
            access = {PermissionState::granted, PermissionIssue::none};
        answered(grantOnRequest);
    }
    void dictationArmed() override { ++armedReports; }
    PasteChord focusedWindowPasteChord() override { return focusedChord; }
    using KeyInjector::pastePressed;
    bool pastePressed(PasteChord chord, std::function<void(bool)> answered,
                      std::function<bool()> mayGo) override
    {
        ++pastes;
        chords << chord;
        if (!pasteLands)
            return false;
        if (whileKeysWait)
            whileKeysWait();
        if (mayGo && !mayGo()) {
            if (answered)
                answered(false);
            return true;
        }
        if (!pasteFailsLater) {
            if (answered)
                answered(true);
            return true;
        }
        QMetaObject::invokeMethod(
            &m_context,
            [this, answered] {
                access = {PermissionState::undetermined, PermissionIssue::consentNeeded};
                if (answered)
                    answered(false);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    QObject m_context;
};
