/*
 * Wires the dictation coordinator to the application's services and turns the global hotkeys into
 * calls on it. A change of the settings it watches runs configureGlobalHotkey(), which arms or
 * disarms the hotkeys; an armed key then queues pressed(), released() or toggled() on the main
 * thread, and those drive the coordinator. The constructor only connects the signals, so the first
 * arming needs a call from outside. The paste consent runs beside this, asked at launch or once
 * the user turns to the program.
 */
#include "Murlowe/app/AppDictation.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/ErrorReporter.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/shell/DictationCorrection.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

AppDictation::AppDictation(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // The lambdas given here capture the services themselves, not this object, so they hold
    // nothing that points back to it.
    m_coordinator = std::make_unique<DictationCoordinator>(DictationCoordinator::Services{
        .bridge = m_services.bridge,
        .correction = m_services.correction,
        .indicator = m_services.indicator,
        .toasts = m_services.toasts,
        .store = m_services.history,
        .clipboard = m_services.clipboard,
        .keys = m_services.keys,
        .scheduler = Scheduler::main(),
        .report =
            [reporter = m_services.errorReporter](const QString& where, const QString& code,
                                                  const std::optional<QString>& detail) {
                if (reporter)
                    reporter->report(where, code, detail);
            },
        .microphonePermission = m_services.microphonePermission,
        .accessibilityPermission = [&keys = m_services.keys] { return keys.reading(); },
        .playStartSound = [&sounds = m_services.sounds] { sounds.playStart(); },
        .playStopSound = [&sounds = m_services.sounds] { sounds.playStop(); },
        .preferences = {.playSound = &AppSettings::playSoundPreference,
                        .smartPostProcessing = &AppSettings::smartPostProcessingPreference,
                        .trimTrailingPeriod = &AppSettings::trimTrailingPeriodPreference,
                        .saveHistory = &AppSettings::saveHistoryPreference},
        .cleanUpTimeoutSeconds = m_services.cleanUpTimeoutSeconds,
    });

    AppSettings& settings = m_services.settings;
    // All four signals end in a full reconfiguration that reads the settings afresh, so it does
    // not matter which of them changed.
    for (auto changed : {&AppSettings::enabledChanged, &AppSettings::modeChanged,
                         &AppSettings::pttHotkeyChanged, &AppSettings::toggleHotkeyChanged})
        connect(&settings, changed, this, &AppDictation::configureGlobalHotkey);
    connect(&settings, &AppSettings::soundPreviewRequested, this,
            [&sounds = m_services.sounds] { sounds.playPreview(); });
    connect(&m_services.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        // Other keys are ignored; this one arms the hotkeys as soon as onboarding ends, without a
        // restart.
        if (key == QLatin1String(kOnboardingFinishedKey))
            configureGlobalHotkey();
    });
}

AppDictation::~AppDictation() = default;

void AppDictation::configureGlobalHotkey()
{
    HotkeyManager& hotkeys = m_services.hotkeys;
    const AppSettings& settings = m_services.settings;
    const bool onboarded = m_services.defaults.boolValue(QLatin1String(kOnboardingFinishedKey));
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    SystemLog::write(QStringLiteral("Murlowe: configureGlobalHotkey onboarded=") + flag(onboarded) +
                     QStringLiteral(" enabled=") + flag(settings.isEnabled()) + QStringLiteral(" signedIn=") +
                     flag(m_services.isSignedIn()));
    // Text that does not parse gives the default hotkey, so push-to-talk has a key whatever is
    // stored.
    const Hotkey ptt = Hotkey::fromPynput(settings.pttHotkey()).value_or(Hotkey::defaultPTT());
    std::optional<Hotkey> toggle;
    // Outside smart mode the toggle stays empty, and configure() is given push-to-talk alone.
    if (settings.mode() == RecordingMode::Smart)
        toggle = Hotkey::fromPynput(settings.toggleHotkey()).value_or(Hotkey::defaultToggle());
    // The sign-in does not count here: with onboarding finished and dictation on, a signed-out
    // user still gets armed hotkeys, and the press passes false to startRecording().
    if (!onboarded || !settings.isEnabled()) {
        // Asked for should the desktop bind its shortcuts before they are armed (during onboarding).
        hotkeys.setPreferredHotkeys(ptt, toggle);
        hotkeys.stop();
        return;
    }
    // Each key event becomes its own turn of the main thread: the coordinator is reached only
    // after the listener's callback has returned, and reads the sign-in state of that moment.
    // The listener may outlive this object, so its callbacks hold it weakly.
    auto later = [this](void (AppDictation::*step)()) {
        // The check covers a listener that calls after this object is gone; if it goes between the
        // queueing and the turn, Qt drops the call.
        return [self = QPointer(this), step] {
            if (self)
                QMetaObject::invokeMethod(self, step, Qt::QueuedConnection);
        };
    };
    hotkeys.configure(ptt, toggle, later(&AppDictation::pressed), later(&AppDictation::released),
                      later(&AppDictation::toggled));
}

void AppDictation::askPasteConsentAtStart()
{
    if (m_services.hotkeys.isArmed())
        m_services.keys.dictationArmed();
}

void AppDictation::askPasteConsentWhenTurnedTo()
{
    // Kept so that turnedTo() can end the watch. Where this method was not called the connection
    // is empty, and turnedTo() returns at once.
    m_focusWatch = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        // The signal also comes with null, when the focus leaves our windows.
        if (focused)
            turnedTo();
    });
}

void AppDictation::turnedTo()
{
    // Once: only the first window of ours to take the focus asks.
    if (!disconnect(m_focusWatch))
        return;
    askPasteConsentAtStart();
}

void AppDictation::pressed()
{
    // A press queued just before the hotkeys were disarmed starts nothing.
    if (!m_services.hotkeys.isArmed())
        return;
    // Before the recording starts, so a consent question still due does not wait for the paste at
    // its end.
    turnedTo();
    m_coordinator->startRecording(m_services.isSignedIn());
}

void AppDictation::released()
{
    // No isArmed() check, unlike the other two steps: if the hotkeys are disarmed while the key is
    // held, the recording it began must still end.
    m_coordinator->stopAndTranscribe();
}

void AppDictation::toggled()
{
    if (!m_services.hotkeys.isArmed())
        return;
    turnedTo();
    m_coordinator->toggleRecording(m_services.isSignedIn());
}
