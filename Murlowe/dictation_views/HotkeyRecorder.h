#pragma once

#include "Murlowe/dictation/Hotkey.h"
#include "Murlowe/platform/HotkeySource.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class HotkeyManager;
class QKeyEvent;
class QLabel;
class QPushButton;

// A settings row that sets a hotkey by pressing it: a click on the button starts a capture, and
// the next named key, or the next modifier combination pressed and released, becomes the hotkey.
// While capturing, every key event that reaches the app is taken by the recorder and goes no
// further, so the app's own shortcuts do not act. Where the desktop binds the shortcuts itself
// (Wayland), the row shows the trigger the desktop bound and its button opens the desktop's dialog;
// where the desktop's own key bindings run the command-line actions, it names the commands to bind.
class HotkeyRecorder : public QWidget {
    Q_OBJECT
public:
    HotkeyRecorder(QString title, QString subtitle, Hotkey hotkey, QWidget* parent = nullptr);
    ~HotkeyRecorder() override;

    struct KeyName {
        QString label; // shown after the modifier glyphs: "Space", "F5", "K"
        QString token; // the key's part of the token form: "<space>", "<f5>", "k"
    };
    // The name of a Qt key code (what the layout produces, Shift included); none for keys the
    // token form has no name for (Home, Page Up, keypad Enter, F13 and up, …).
    static std::optional<KeyName> keyName(int qtKey);

    Hotkey hotkey() const { return m_hotkey; }
    // Shows another value, as when the setting changed elsewhere; never emits hotkeyRecorded().
    void setHotkey(const Hotkey& hotkey);
    // Follows how the hotkeys of `hotkeys` reach the desktop, for `shortcut`, from now on.
    void followDesktop(HotkeyManager& hotkeys, HotkeySource::Shortcut shortcut);
    HotkeySource::Mechanism mechanism() const;
    // What the row says about the desktop's binding (the commands to bind, or that nothing is bound
    // yet), or empty.
    QString guidance() const;
    // New texts for the row (another language, another role); a capture under way goes on.
    void setTitles(const QString& title, const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    bool isRecording() const { return m_recording; }
    QString buttonText() const;
    QPushButton* button() const { return m_button; }
    // Why the last key of this capture was not taken, or empty.
    QString notice() const;

signals:
    // Once per completed capture.
    void hotkeyRecorded(const Hotkey& hotkey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buttonClicked();
    void toggleRecording();
    void startRecording();
    void stopRecording();
    void handle(const QKeyEvent& event);
    void commit(const Hotkey& hotkey);
    void refresh();

    Hotkey m_hotkey;
    bool m_recording = false;
    HotkeyModifiers m_peakModifiers;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QLabel* m_guidanceLabel = nullptr;
    QPushButton* m_button = nullptr;
    QPointer<HotkeyManager> m_desktop;
    HotkeySource::Shortcut m_shortcut = HotkeySource::Shortcut::pushToTalk;
};
