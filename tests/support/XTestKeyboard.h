#pragma once

#include <QString>
#include <memory>

// Presses keys on the X display of tools/test-env through XTest, as a user would.
class XTestKeyboard {
public:
    XTestKeyboard();
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    // Why keys cannot be pressed here, or empty.
    QString missing() const;

    // X keysym names: "Alt_L", "Super_L", "Shift_L", "Control_L", "a".
    void press(const char* keysymName);
    void release(const char* keysymName);
    // The key that types it, as the hotkey source reports keys.
    quint32 keycode(const char* keysymName) const;
    // Whether the server has the key down now, whoever pressed it.
    bool isDown(const char* keysymName) const;

    // Replaces the layouts (setxkbmap "us,ru") and makes group `group` active; false when it can't.
    bool setLayouts(const QString& layouts, int group);
    int activeGroup() const;

    // Turns on the keyboard's Slow Keys and Bounce Keys with these delays (0: off), as a user's
    // accessibility settings do; what the server had before comes back when this keyboard goes.
    bool setFilters(int slowKeysDelayMs, int bounceKeysDelayMs);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
