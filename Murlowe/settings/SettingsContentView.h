#pragma once

#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/dictation/AudioInputDevices.h"

#include <QList>
#include <QMap>
#include <QWidget>
#include <functional>

class AppSettings;
class HotkeyRecorder;
class HotkeyManager;
class InputModelCard;
class LanguageCard;
class LowMemoryHint;
class ModeSelector;
class ModelDownloader;
class PostProcModelState;
class QComboBox;
class QFrame;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;
class ToggleCard;
class ToggleRow;
class UpdateControlling;

// The settings section of the main window: one scrolling column of a title, the dictation on/off
// card and ten sections (mode, hotkeys, recognition, microphone, sound, privacy, language, launch,
// taskbar, updates). Every control shows what the settings hold and writes each choice straight
// into them; the settings object saves it and carries out its effect. The page keeps no copy of
// a setting and redraws in place when a setting or the interface language changes, so an open
// menu or a hotkey being recorded survives either.
class SettingsContentView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        ModelDownloader& downloader;
        // Whether this copy updates itself: the automatic-updates switch is disabled when not.
        UpdateControlling& updates;
        // Where the clean-up model stands; a failure shows under its switch with a retry.
        PostProcModelState& postProc;
        std::function<void()> retryCleanUp;
        // The inputs the microphone picker offers, read each time the page comes on screen.
        std::function<QList<AudioInputDevice>()> inputDevices;
        std::function<qint64()> physicalMemoryBytes = &DeviceInfo::physicalMemoryBytes;
        // Whether the desktop shows the app's tray icon; without one the taskbar setting is moot.
        std::function<bool()> trayShown = [] { return true; };
        // The hotkeys, followed where the desktop binds them; none: keys recorded here, as on X11.
        HotkeyManager* hotkeys = nullptr;
    };

    struct InputDevice {
        QString uid;
        QString name;
        bool operator==(const InputDevice&) const = default;
    };

    enum class Toggle {
        Sound,
        SaveHistory,
        TrimPeriod,
        SmartPostProcessing,
        LaunchAtLogin,
        ShowInDock,
        AutoInstallUpdates
    };

    static constexpr int kModeChangeAnimationMs = 180;
    // Below this much memory the local clean-up model is said to be too heavy.
    static constexpr int kLowMemoryGb = 16;

    explicit SettingsContentView(Services services, QWidget* parent = nullptr);

    static QString languageLabel(AppLanguage language);

    // The microphones offered after the built-in entry, in the sound server's order.
    const QList<InputDevice>& inputDevices() const { return m_inputDevices; }
    void loadInputDevices();

    // The page's parts, for the shell's tests and screenshots.
    QWidget* pageColumn() const;
    // "title", "master", then each section's title key, in page order.
    QStringList pageOrder() const;
    QString titleText() const;
    QStringList sectionTitles() const;
    ToggleCard* masterCard() const { return m_masterCard; }
    ModeSelector* modeSelector() const { return m_modeSelector; }
    HotkeyRecorder* pttRecorder() const { return m_pttRecorder; }
    HotkeyRecorder* toggleRecorder() const { return m_toggleRecorder; }
    bool showsToggleRecorder() const;
    bool showsHotkeyDivider() const;
    InputModelCard* modelCard(SpeechLanguage language) const { return m_modelCards.value(language); }
    QString recognitionTitleText() const;
    QComboBox* inputDevicePicker() const { return m_devicePicker; }
    QString microphoneTitleText() const;
    ToggleRow* toggleRow(Toggle toggle) const { return m_toggleRows.value(toggle); }
    LowMemoryHint* lowMemoryHint() const { return m_lowMemoryHint; }
    bool showsLowMemoryHint() const;
    LanguageCard* languageCard(AppLanguage language) const { return m_languageCards.value(language); }
    // Puts every animated part where it is going at once (screenshots).
    void finishAnimations();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* section(const QString& titleKey, const QString& icon, QWidget* content);
    QWidget* singleToggleSection(const QString& titleKey, const QString& icon, Toggle toggle);
    QWidget* buildTitle();
    QWidget* buildHotkeyCard();
    QWidget* buildRecognitionCard();
    QWidget* buildInputDeviceCard();
    QWidget* buildLanguageRow();
    ToggleRow* addToggle(Toggle toggle, QVBoxLayout* into);

    void showMode(bool animated);
    void showSpeechLanguage();
    void showInterfaceLanguage();
    void showInputDevices();
    void nameDevicePicker();
    void showLowMemoryHint();
    void showSelfUpdating();
    void showCleanUpProblem();
    void retranslate();

    Services m_services;
    QList<InputDevice> m_inputDevices;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_titleRow = nullptr;
    QLabel* m_title = nullptr;
    ToggleCard* m_masterCard = nullptr;
    ModeSelector* m_modeSelector = nullptr;
    QWidget* m_hotkeySection = nullptr;
    QPropertyAnimation* m_hotkeyAnimation = nullptr;
    HotkeyRecorder* m_pttRecorder = nullptr;
    QFrame* m_hotkeyDivider = nullptr;
    HotkeyRecorder* m_toggleRecorder = nullptr;
    QLabel* m_recognitionTitle = nullptr;
    QMap<SpeechLanguage, InputModelCard*> m_modelCards;
    QLabel* m_microphoneTitle = nullptr;
    QLabel* m_microphoneSubtitle = nullptr;
    QComboBox* m_devicePicker = nullptr;
    QMap<Toggle, ToggleRow*> m_toggleRows;
    LowMemoryHint* m_lowMemoryHint = nullptr;
    QMap<AppLanguage, LanguageCard*> m_languageCards;
};
