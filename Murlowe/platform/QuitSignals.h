#pragma once

#include <QObject>
#include <array>
#include <functional>

class QSocketNotifier;

// The signals that ask the program to end from outside (the session's SIGTERM at log-out, Ctrl+C's
// SIGINT, SIGHUP when its terminal closes) run `quit` on the GUI thread, so the program ends through
// its normal quit and its services put back what they changed. After the first, they kill again, so
// a quit that hangs can still be ended. One instance at a time.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    void received();

    std::function<void()> m_quit;
    // The handler writes the signal's number at [1]; the GUI thread reads it at [0].
    std::array<int, 2> m_pipe{-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
