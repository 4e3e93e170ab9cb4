/*
 * Shows one notice at a time and clears it by a scheduled call. The show helpers all end in
 * show(), which swaps the notice, signals the change and then starts the new clock. A notice
 * leaves when its time runs out, when dismiss() is called or after its button's handler has run.
 */
#include "Murlowe/base/ToastCenter.h"

#include "Murlowe/base/SharedInstance.h"

#include <QCoreApplication>

ToastCenter::ToastCenter(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler) {}

void ToastCenter::showError(const QString& message, double durationSeconds)
{
    show(Toast::error(message), durationSeconds);
}

void ToastCenter::showInfo(const QString& message, double durationSeconds)
{
    show(Toast::info(message), durationSeconds);
}

void ToastCenter::showSuccess(const QString& message, double durationSeconds)
{
    show(Toast::success(message), durationSeconds);
}

void ToastCenter::showWithAction(Toast::Kind kind, const QString& message, const QString& actionLabel,
                                 std::function<void()> action, double durationSeconds)
{
    show(Toast(kind, message, Toast::Action{actionLabel, std::move(action)}), durationSeconds);
}

void ToastCenter::show(Toast toast, double durationSeconds)
{
    m_dismissal.cancel();
    m_current = std::move(toast);
    emit currentChanged();
    // The call dies with the handle, so a replaced notice's timer can never clear its successor.
    m_dismissal = m_scheduler.schedule(durationSeconds, [this] {
        m_current.reset();
        emit currentChanged();
    });
}

void ToastCenter::performAction()
{
    if (!m_current || !m_current->action)
        return;
    // The handler may post a new notice; only the notice pressed is dismissed.
    const QUuid pressed = m_current->id;
    // Copied out of the notice, because a handler that calls show() or dismiss() destroys the
    // stored one while it is still running.
    if (const auto handler = m_current->action->handler)
        handler();
    // Ids are compared because a new notice with the same text must stay.
    if (m_current && m_current->id == pressed)
        dismiss();
}

void ToastCenter::dismiss()
{
    m_dismissal.cancel();
    // With nothing shown there is no change to signal.
    if (!m_current)
        return;
    m_current.reset();
    emit currentChanged();
}
