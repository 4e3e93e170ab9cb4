#include "Murlowe/app/AppDictation.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/app/DictationCorrection.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/correction/PostProcessorFactory.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/ErrorReporter.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/OverlayController.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/engines/Whisper.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/SystemLog.h"

AppDictation& AppDictation::shared()
{
    static DictationCorrection correction(GlossaryStore::shared(), &PostProcessorFactory::make);
    static const std::unique_ptr<Clipboard> clipboard = Clipboard::createSystem();
    static const std::unique_ptr<KeyInjector> keys = KeyInjector::createX11();
    static AppDictation dictation(Parts{
        .settings = AppSettings::shared(),
        .defaults = UserDefaults::standard(),
        .hotkeys = HotkeyManager::shared(),
        .indicator = OverlayController::shared(),
        .toasts = ToastCenter::shared(),
        .history = DictationStore::shared(),
        .correction = correction,
        .clipboard = *clipboard,
        .keys = *keys,
        .bridge = &Whisper::bridge,
        .isSignedIn = [] { return AuthSession::shared().isSignedIn(); },
    });
    return dictation;
}

AppDictation::AppDictation(Parts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts))
{
    m_coordinator = std::make_unique<DictationCoordinator>(DictationCoordinator::Services{
        .bridge = m_parts.bridge,
        .correction = m_parts.correction,
        .indicator = m_parts.indicator,
        .toasts = m_parts.toasts,
        .store = m_parts.history,
        .clipboard = m_parts.clipboard,
        .keys = m_parts.keys,
        .scheduler = Scheduler::main(),
        .report =
            [](const QString& where, const QString& code, const std::optional<QString>& detail) {
                ErrorReporter::reportAuto(where, code, detail);
            },
        .microphonePermission = m_parts.microphonePermission,
        .accessibilityPermission = &Permissions::accessibility,
        .playStartSound = &SoundPlayer::playStart,
        .playStopSound = &SoundPlayer::playStop,
        .preferences = {.playSound = &AppSettings::playSoundPreference,
                        .smartPostProcessing = &AppSettings::smartPostProcessingPreference,
                        .trimTrailingPeriod = &AppSettings::trimTrailingPeriodPreference,
                        .saveHistory = &AppSettings::saveHistoryPreference},
        .cleanUpTimeoutSeconds = m_parts.cleanUpTimeoutSeconds,
    });

    AppSettings& settings = m_parts.settings;
    for (auto changed : {&AppSettings::enabledChanged, &AppSettings::modeChanged,
                         &AppSettings::pttHotkeyChanged, &AppSettings::toggleHotkeyChanged})
        connect(&settings, changed, this, &AppDictation::configureGlobalHotkey);
    connect(&m_parts.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kOnboardingFinishedKey))
            configureGlobalHotkey();
    });
}

AppDictation::~AppDictation() = default;

void AppDictation::configureGlobalHotkey()
{
    HotkeyManager& hotkeys = m_parts.hotkeys;
    const AppSettings& settings = m_parts.settings;
    const bool onboarded = m_parts.defaults.boolValue(QLatin1String(kOnboardingFinishedKey));
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    SystemLog::write(QStringLiteral("Murlowe: configureGlobalHotkey onboarded=") + flag(onboarded) +
                     QStringLiteral(" enabled=") + flag(settings.isEnabled()) + QStringLiteral(" signedIn=") +
                     flag(m_parts.isSignedIn()));
    if (!onboarded || !settings.isEnabled()) {
        hotkeys.stop();
        return;
    }
    const Hotkey ptt = Hotkey::fromPynput(settings.pttHotkey()).value_or(Hotkey::defaultPTT());
    std::optional<Hotkey> toggle;
    if (settings.mode() == RecordingMode::Smart)
        toggle = Hotkey::fromPynput(settings.toggleHotkey()).value_or(Hotkey::defaultToggle());
    // Each key event becomes its own turn of the main thread: the coordinator is reached only
    // after the listener's callback has returned, and reads the sign-in state of that moment.
    auto later = [this](void (AppDictation::*step)()) {
        return [this, step] { QMetaObject::invokeMethod(this, step, Qt::QueuedConnection); };
    };
    hotkeys.configure(ptt, toggle, later(&AppDictation::pressed), later(&AppDictation::released),
                      later(&AppDictation::toggled));
}

void AppDictation::pressed()
{
    m_coordinator->startRecording(m_parts.isSignedIn());
}

void AppDictation::released()
{
    m_coordinator->stopAndTranscribe();
}

void AppDictation::toggled()
{
    m_coordinator->toggleRecording(m_parts.isSignedIn());
}
