#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

class WaylandSeat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwp_virtual_keyboard_v1;

// A keyboard of the compositor's own, made through its virtual-keyboard interface
// (zwp_virtual_keyboard_manager_v1, which wlroots compositors offer every client) on a connection
// of its own (WaylandSeat), with a keymap it uploads: evdev codes pressed here reach the focused
// surface, native or XWayland, as from a physical keyboard read with that keymap.
class WaylandKeyboard {
public:
    // `keymap`: an XKB keymap in its text form.
    explicit WaylandKeyboard(const QByteArray& keymap);
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // Why keys cannot be sent (no Wayland display, no virtual-keyboard interface, a keymap xkbcommon
    // cannot read, the compositor refused the keyboard or ended the connection), or empty.
    QString missing() const;

    // Queues the key (an evdev code) and, where it changes them, the modifiers it leaves down: the
    // compositor takes a virtual keyboard's modifiers only from what it is told.
    void key(quint32 evdevKeycode, bool pressed);
    // Sends what is queued and waits until the compositor has handled it; false when it could not.
    bool send();

private:
    bool uploadKeymap(const QByteArray& keymap);

    std::unique_ptr<WaylandSeat> m_seat;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    QString m_missing;
};
