#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/base/Toast.h"

#include <QObject>
#include <optional>

// Holds the one notice shown in the main window. A new notice replaces the current one at once and
// restarts the clock with its own duration; there is no queue. Main thread only.
class ToastCenter : public QObject {
    Q_OBJECT
public:
    explicit ToastCenter(Scheduler& scheduler, QObject* parent = nullptr);

    const std::optional<Toast>& current() const { return m_current; }

    void showError(const QString& message, double durationSeconds = 4);
    void showInfo(const QString& message, double durationSeconds = 3);
    void showSuccess(const QString& message, double durationSeconds = 3);
    // The notice's single button runs `action` and then dismisses the notice.
    void showWithAction(Toast::Kind kind, const QString& message, const QString& actionLabel,
                        std::function<void()> action, double durationSeconds = 6);
    // Durations are seconds; a negative or NaN one clears the notice at the next turn of the event
    // loop, an infinite one keeps it until it is replaced or dismissed.
    void show(Toast toast, double durationSeconds);

    // Runs the shown notice's button and dismisses it; nothing without a button.
    void performAction();
    void dismiss();

signals:
    // The shown notice came, was replaced or went away.
    void currentChanged();

private:
    Scheduler& m_scheduler;
    std::optional<Toast> m_current;
    ScheduledCall m_dismissal;
};
