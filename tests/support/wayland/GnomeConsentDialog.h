#pragma once

#include <QString>

// The dialog in which GNOME's portal asks whether a program may control the keyboard ("Remote
// desktop": a switch "Allow remote interaction" that starts off, then "Share" or "Cancel"), answered
// as a user of a screen reader would, over the accessibility bus.
class GnomeConsentDialog {
public:
    // Waits for the dialog, turns the switch on and shares; false with the reason in why().
    bool share(int timeoutMs);
    // How many times the dialog was answered.
    int answered() const { return m_answered; }
    QString why() const { return m_why; }

private:
    int m_answered = 0;
    QString m_why;
};
