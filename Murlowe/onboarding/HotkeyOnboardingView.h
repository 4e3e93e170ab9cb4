#pragma once

#include "Murlowe/dictation/Hotkey.h"

#include <QWidget>
#include <functional>

class AppSettings;
class HotkeyDisplay;
class HotkeyManager;
class HotkeyRecorder;
class MainButton;
class QLabel;
class QVBoxLayout;

// The last step: the push-to-talk hotkey in large glyphs, the recorder that changes it (written
// straight into the settings), and the continue that ends onboarding, disabled while no hotkey is set.
// Where the desktop binds the shortcuts (Wayland, followed through `hotkeys`), the glyphs are the
// trigger it bound and the recorder opens its dialog; where it runs the command-line actions, the
// recorder names them.
class HotkeyOnboardingView : public QWidget {
    Q_OBJECT
public:
    HotkeyOnboardingView(AppSettings& settings, std::function<void()> onContinue,
                         HotkeyManager* hotkeys = nullptr, QWidget* parent = nullptr);

    void retranslate();

    Hotkey hotkey() const;
    QString displayText() const;
    HotkeyRecorder* recorder() const { return m_recorder; }
    MainButton* continueButton() const { return m_continue; }

private:
    void render();

    AppSettings& m_settings;
    HotkeyManager* m_hotkeys = nullptr;
    std::function<void()> m_onContinue;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    HotkeyDisplay* m_display = nullptr;
    QVBoxLayout* m_block = nullptr;
    QWidget* m_recorderCard = nullptr;
    HotkeyRecorder* m_recorder = nullptr;
    MainButton* m_continue = nullptr;
};
