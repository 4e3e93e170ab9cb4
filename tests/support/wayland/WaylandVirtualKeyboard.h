#pragma once

#include <QObject>
#include <QString>
#include <memory>

class WaylandSeat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwp_virtual_keyboard_v1;

// A keyboard of the Wayland compositor named by WAYLAND_DISPLAY, made through its virtual-keyboard
// interface (zwp_virtual_keyboard_v1) with a US layout: evdev key codes pressed and released here
// reach the focused Wayland surface as from a physical keyboard, which is how a desktop's portal
// types what a remote-desktop client sends it.
class WaylandVirtualKeyboard : public QObject {
    Q_OBJECT
public:
    explicit WaylandVirtualKeyboard(QObject* parent = nullptr);
    ~WaylandVirtualKeyboard() override;

    // Why keys cannot be typed here (no Wayland display, no virtual-keyboard interface, the
    // compositor refused it), or empty.
    QString missing() const;

    // evdev key codes (KEY_LEFTCTRL = 29, KEY_V = 47); the modifier state goes along with them.
    void key(quint32 evdevKeycode, bool pressed);

private:
    bool sendKeymap();

    std::unique_ptr<WaylandSeat> m_seat;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    qint64 m_startMs = 0;
    QString m_missing;
};
