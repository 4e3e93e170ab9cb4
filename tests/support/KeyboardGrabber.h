#pragma once

#include <QString>
#include <memory>

// A second X client on the display of tools/test-env that grabs the keyboard, as a launcher (a passive
// grab on its key) or an open popup menu (an active grab of the whole keyboard) does.
class KeyboardGrabber {
public:
    KeyboardGrabber();
    ~KeyboardGrabber();
    KeyboardGrabber(const KeyboardGrabber&) = delete;
    KeyboardGrabber& operator=(const KeyboardGrabber&) = delete;

    // Why this client cannot grab here, or empty.
    QString missing() const;

    // A passive grab of the key with that X keysym name ("Super_L") with any modifiers held: from its
    // press until its release the keyboard is this client's.
    bool grabKey(const char* keysymName);
    // The whole keyboard, now, until ungrabKeyboard().
    bool grabKeyboard();
    void ungrabKeyboard();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
