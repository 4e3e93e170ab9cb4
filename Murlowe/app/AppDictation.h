#pragma once

#include "Murlowe/base/FeatureFlags.h"
#include "Murlowe/base/UserDefaultsKeys.h"
#include "Murlowe/dictation/DictationCoordinator.h"

#include <QObject>
#include <functional>
#include <memory>

class AppSettings;
class ErrorReporter;
class HotkeyManager;
class SoundPlayer;
class UserDefaults;

// The application's dictation: the coordinator built with the real engines, correction,
// indicator, history, clipboard and paste, and the global hotkeys that drive it. The hotkeys are
// armed only once onboarding is finished and dictation is switched on, and follow every change of
// those settings. Main thread only.
class AppDictation : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        UserDefaults& defaults;
        HotkeyManager& hotkeys;
        RecordingIndicator& indicator;
        ToastCenter& toasts;
        DictationStore& history;
        TranscriptCorrection& correction;
        Clipboard& clipboard;
        KeyInjector& keys;
        SoundPlayer& sounds;
        std::function<WhisperBridgeProtocol&()> bridge;
        std::function<bool()> isSignedIn;
        // Asked at every press on the main thread: it must answer without opening a stream.
        std::function<PermissionState()> microphonePermission;
        double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout;
        // Where failed dictations are told to the account service; none: they are not told.
        ErrorReporter* errorReporter = nullptr;
    };

    static constexpr const char* kOnboardingFinishedKey = UserDefaultsKeys::onboardingFinished;

    explicit AppDictation(Services services, QObject* parent = nullptr);
    ~AppDictation() override;

    DictationCoordinator& coordinator() { return *m_coordinator; }

    // Arms the push-to-talk hotkey, and the toggle hotkey in smart mode, or disarms both.
    void configureGlobalHotkey();
    // With dictation armed at launch, a desktop that asks for its paste consent at each start asks
    // now, not in the middle of the first dictation.
    void askPasteConsentAtStart();
    // The same once the user turns to the program (one of its windows takes the keyboard, or a
    // dictation begins): after an update installed silently, no dialog comes up over their work.
    void askPasteConsentWhenTurnedTo();

private:
    void pressed();
    void released();
    void toggled();
    void turnedTo();

    Services m_services;
    std::unique_ptr<DictationCoordinator> m_coordinator;
    QMetaObject::Connection m_focusWatch;
};
