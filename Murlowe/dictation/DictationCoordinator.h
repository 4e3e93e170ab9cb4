#pragma once

#include "Murlowe/base/FeatureFlags.h"
#include "Murlowe/base/Scheduler.h"
#include "Murlowe/dictation/PasteOutcome.h"
#include "Murlowe/platform/Permissions.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

class Clipboard;
class DictationStore;
class KeyInjector;
class RecordingIndicator;
class ToastCenter;
class TranscriptCorrection;
class WhisperBridgeProtocol;

// The state machine of one dictation: hotkey down starts capture, hotkey up stops it; the text is
// checked, corrected, optionally cleaned up and delivered (clipboard, history, Control+V, notice).
// The notice says what came of the paste, after every dictation: pasted, or on the clipboard and
// why (the desktop offers no way, its consent is missing or refused, the keys did not go out), both
// in the main window and on the recording indicator.
// Every dictation is numbered, so the late outcome of an earlier one never touches a newer one.
// Main thread only.
class DictationCoordinator : public QObject {
    Q_OBJECT
public:
    enum class State { idle, recording, transcribing, micBlocked };
    Q_ENUM(State)

    struct Preferences {
        std::function<bool()> playSound;
        std::function<bool()> smartPostProcessing;
        std::function<bool()> trimTrailingPeriod;
        std::function<bool()> saveHistory;
    };

    struct Services {
        std::function<WhisperBridgeProtocol&()> bridge; // the engine for the next dictation
        TranscriptCorrection& correction;
        RecordingIndicator& indicator;
        ToastCenter& toasts;
        DictationStore& store;
        Clipboard& clipboard;
        KeyInjector& keys;
        Scheduler& scheduler;
        std::function<void(const QString& where, const QString& code, const std::optional<QString>& detail)>
            report;
        std::function<PermissionState()> microphonePermission;
        // Whether the paste may be sent, and why not.
        std::function<PermissionReading()> accessibilityPermission;
        std::function<void()> playStartSound;
        std::function<void()> playStopSound;
        Preferences preferences;
        std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
        double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout;
    };

    static constexpr double kPasteDelaySeconds = 0.08;
    static constexpr qsizetype kNoticeLength = 60;
    static constexpr double kPasteNoticeSeconds = 8;
    // After the return to idle: the paste 0.08 s later, and a desktop's portal answering its keys.
    static constexpr double kSettleSeconds = 2;

    explicit DictationCoordinator(Services services, QObject* parent = nullptr);
    ~DictationCoordinator() override;

    void startRecording(bool isSignedIn);
    void toggleRecording(bool isSignedIn);
    void stopAndTranscribe();
    // Abandons a dictation in any state but idle.
    void cancel();

    State state() const { return m_state; }
    bool isBusy() const { return m_state == State::recording || m_state == State::transcribing; }
    // Idle, and long enough that the last dictation's paste has gone out and been answered: nothing
    // a restart of the program would cut.
    bool isSettled() const;
    double lastRecordingDuration() const { return m_lastRecordingDuration; }

    // The success notice's text: at most 60 characters, then "…".
    static QString noticeText(const QString& text);

signals:
    void stateChanged(DictationCoordinator::State state);
    // `isSettled` has become true: kSettleSeconds after the return to idle.
    void settled();

private:
    // Whether a failed start found the microphone held by another program.
    enum class StartFailure { microphoneBusy, other };

    void setState(State state);
    void startFailed(quint64 dictation, const QString& description, StartFailure kind);
    // A start the engine refused for the microphone ends as a press with the microphone denied does.
    void blockMicrophone(quint64 dictation);
    void finish(quint64 dictation, const QString& text);
    void deliver(const QString& text, double durationSeconds);
    void finishIdle();
    void fail(const QString& message);
    void tellPaste(PasteOutcome outcome, const QString& text);
    PasteOutcome pasteMissing();
    void askConsent();
    void consentAnswered(bool granted);

    Services m_services;
    State m_state = State::idle;
    std::optional<QDateTime> m_recordingStartedAt;
    // False from a dictation's start until kSettleSeconds after its return to idle.
    bool m_settled = true;
    ScheduledCall m_settling;
    double m_lastRecordingDuration = 0;
    quint64 m_dictation = 0;
    WhisperBridgeProtocol* m_engine = nullptr; // the engine this dictation started
    ScheduledCall m_pendingPaste;
};
