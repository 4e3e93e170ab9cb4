#pragma once

#include "Murlowe/platform/WaylandKeyboard.h"

#include <QObject>
#include <QString>

// The program's virtual keyboard of the compositor named by WAYLAND_DISPLAY with a US layout: evdev
// key codes pressed and released here reach the focused Wayland surface as from a physical keyboard,
// which is how a desktop's portal types what a remote-desktop client sends it.
class WaylandVirtualKeyboard : public QObject {
    Q_OBJECT
public:
    explicit WaylandVirtualKeyboard(QObject* parent = nullptr);

    // Why keys cannot be typed here (no Wayland display, no virtual-keyboard interface, the
    // compositor refused it, no US keymap), or empty.
    QString missing() const;

    // evdev key codes (KEY_LEFTCTRL = 29, KEY_V = 47); the modifier state goes along with them.
    void key(quint32 evdevKeycode, bool pressed);

private:
    WaylandKeyboard m_keyboard;
};
