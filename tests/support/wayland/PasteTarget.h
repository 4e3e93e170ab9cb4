#pragma once

#include <QString>

// A window of the desktop under test that a dictation is pasted into: a text field, or a shell in a
// terminal.
class PasteTarget {
public:
    virtual ~PasteTarget() = default;

    // Why it cannot run here, or empty.
    virtual QString missing() const { return {}; }
    // Starts it and waits until its window has the keyboard; false with the reason in why().
    virtual bool open(int timeoutMs) = 0;
    // What arrived, once it has; empty where nothing did within the time.
    virtual QString waitForArrival(int timeoutMs) = 0;
    // What went wrong, for a failed step's message.
    virtual QString why() const = 0;
};
