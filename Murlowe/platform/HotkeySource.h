#pragma once

#include <QObject>
#include <memory>

// Key presses and releases anywhere on the desktop, listen-only: nothing is grabbed, swallowed or
// delayed. Raw events carry no modifier state, so listeners track held keys themselves.
class HotkeySource : public QObject {
    Q_OBJECT
public:
    enum class KeyRole {
        control,
        alt, // either Alt, or AltGr
        shift,
        super,        // the logo key
        lockModifier, // Caps Lock, Num Lock: change no modifier a hotkey can use
        other,
    };
    Q_ENUM(KeyRole)

    using QObject::QObject;

    // False when listening is impossible now (no X display, no XInput2); may be tried again.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isListening() const = 0;

    // Raw XInput2 key events of the X display named by $DISPLAY, read on the calling thread.
    static std::unique_ptr<HotkeySource> createX11();

signals:
    void keyChanged(quint32 keycode, HotkeySource::KeyRole role, bool pressed);
};
