#pragma once

#include "Murlowe/base/ConfigData.h"
#include "Murlowe/base/SettingsEnums.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class Autostart;
class LocalizationCenter;
class UserDefaults;

// The user's fifteen settings. Loaded from config.json when made, repaired, migrated once, and
// written back whole after every assignment (also of an equal value). Each assignment takes effect
// at once: the login item, the interface language, the recognition language, the mirrors below,
// and the signals the app shell wires to the higher subsystems. Assign on the main thread; code on
// other threads reads the static mirrors.
class AppSettings : public QObject {
    Q_OBJECT
public:
    struct Services {
        Autostart& autostart;
        UserDefaults& defaults;
        LocalizationCenter& localization;
    };

    explicit AppSettings(Services services, QObject* parent = nullptr);
    ~AppSettings() override;

    // Hotkeys are kept in their token form ("<alt>+<cmd>"); the dictation core reads them as hotkeys.
    static QString defaultPttHotkey();
    static QString defaultToggleHotkey();

    bool isEnabled() const { return m_config.enabled; }
    RecordingMode mode() const { return m_mode; }
    QString pttHotkey() const { return m_config.hotkey; }
    QString toggleHotkey() const { return m_config.toggleHotkey; }
    bool launchAtLogin() const { return m_config.launchAtLogin; }
    bool showInDock() const { return m_config.showInDock; }
    AppLanguage language() const { return m_language; }
    SpeechLanguage speechLanguage() const { return m_speechLanguage; }
    RecognitionModel recognitionModel() const { return m_recognitionModel; }
    bool playSound() const { return m_config.playSound; }
    QString inputDeviceUID() const { return m_config.inputDeviceUID; }
    bool trimTrailingPeriod() const { return m_config.trimTrailingPeriod; }
    bool saveHistory() const { return m_config.saveHistory; }
    bool autoInstallUpdates() const { return m_config.autoInstallUpdates; }
    bool smartPostProcessing() const { return m_config.smartPostProcessing; }

    void setEnabled(bool enabled);
    void setMode(RecordingMode mode);
    void setPttHotkey(const QString& tokenForm);
    void setToggleHotkey(const QString& tokenForm);
    void setLaunchAtLogin(bool launch);
    void setShowInDock(bool show);
    void setLanguage(AppLanguage language);
    void setSpeechLanguage(SpeechLanguage language);
    void setPlaySound(bool play);
    void setInputDeviceUID(const QString& uid);
    void setTrimTrailingPeriod(bool trim);
    void setSaveHistory(bool save);
    void setAutoInstallUpdates(bool install);
    void setSmartPostProcessing(bool smart);

    // A snapshot in the form of config.json.
    ConfigData config() const;
    // Where the config.json this object could not read at its creation is kept, if it could not.
    const std::optional<QString>& configKeptAside() const { return m_configKeptAside; }

    // Mirrors for readers without the object or off the main thread; before any settings object
    // exists they hold the defaults.
    static bool showInDockPreference();
    static bool playSoundPreference();
    static QString inputDeviceUIDPreference();
    static bool trimTrailingPeriodPreference();
    static bool saveHistoryPreference();
    static bool smartPostProcessingPreference();

signals:
    // One per setting that can be set, after every assignment, equal values included.
    void enabledChanged();
    void modeChanged();
    void pttHotkeyChanged();
    void toggleHotkeyChanged();
    void launchAtLoginChanged();
    void showInDockChanged();
    void languageChanged();
    void speechLanguageChanged();
    void playSoundChanged();
    void inputDeviceUIDChanged();
    void trimTrailingPeriodChanged();
    void saveHistoryChanged();
    void autoInstallUpdatesChanged();
    void smartPostProcessingChanged();

    // After the Dock/taskbar setting changed, was mirrored and saved: the app shell applies its
    // window policy again.
    void dockPreferenceChanged();
    // At the next turn of the main loop after the sound was switched on: play the start sound once.
    void soundPreviewRequested();
    // At the next turn of the main loop after each assignment: the update controller's automatic
    // download follows `enabled`.
    void autoInstallRequested(bool enabled);

private:
    void persist();
    void runMigrations();
    void rereadLaunchAtLogin();

    Services m_services;
    bool m_isLoading = true;
    // Strings and booleans live in their stored form; the enumerations beside them.
    ConfigData m_config;
    std::optional<QString> m_configKeptAside;
    RecordingMode m_mode = RecordingMode::Classic;
    AppLanguage m_language = AppLanguage::System;
    SpeechLanguage m_speechLanguage = SpeechLanguage::Auto;
    RecognitionModel m_recognitionModel = RecognitionModel::Fast;
};
