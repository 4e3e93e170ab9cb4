/*
 * Supplies a test fixture with the parts AppDictation needs and builds one from them. The test
 * passes in the hotkeys, the key injector and the sign-in check; the rest are members here, so
 * they live as long as the fixture. A dictation kept as a member of a derived fixture is destroyed
 * before them.
 */
#pragma once

#include "Murlowe/app/AppDictation.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateSettings.h"

#include <functional>
#include <memory>

// What the application's dictation stands on besides its hotkeys and paste: settings and user
// defaults of a private home, and a coordinator whose engine, indicator and clipboard are fakes.
class AppDictationParts : protected PrivateSettings {
protected:
    std::unique_ptr<AppDictation> makeDictation(HotkeyManager& hotkeys, KeyInjector& keys,
                                                std::function<bool()> isSignedIn)
    {
        auto dictation = std::make_unique<AppDictation>(AppDictation::Services{
            .settings = m_settings,
            .defaults = m_defaults,
            .hotkeys = hotkeys,
            .indicator = m_indicator,
            .toasts = m_toasts,
            .history = m_history,
            .correction = m_correction,
            .clipboard = m_clipboard,
            .keys = keys,
            .sounds = m_sounds,
            .bridge = [this]() -> WhisperBridgeProtocol& { return m_engine; },
            .isSignedIn = std::move(isSignedIn),
            .microphonePermission = [] { return PermissionState::granted; },
        });
        m_settings.setPlaySound(false);
        return dictation;
    }

    ManualScheduler m_scheduler;
    FakeIndicator m_indicator;
    // Declared after m_scheduler, which must be constructed before it is passed in here.
    ToastCenter m_toasts{m_scheduler};
    DictationStore m_history{m_home.path(QStringLiteral("data/history.json"))};
    FakeCorrection m_correction;
    FakeClipboard m_clipboard;
    SoundPlayer m_sounds;
    FakeEngine m_engine;
};
