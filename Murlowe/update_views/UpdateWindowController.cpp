/*
 * Makes the update window on demand, centres it once and filters its events to notice when the
 * user closes it. The view draws itself from the model; the model is touched here only to read the
 * phase and run its cancel action on a close.
 */
#include "Murlowe/update_views/UpdateWindowController.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/update/UpdateFlowModel.h"
#include "Murlowe/update_views/UpdateWindowView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

UpdateWindowController::UpdateWindowController(UpdateFlowModel& model, QObject* parent)
    : QObject(parent), m_model(model)
{
}

UpdateWindowController::~UpdateWindowController() = default;

void UpdateWindowController::present()
{
    if (!m_window) {
        m_window = std::make_unique<UpdateWindowView>(m_model);
        m_window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint);
        m_window->setWindowTitle(L("update.window.title"));
        followLanguage(m_window.get(),
                       [window = m_window.get()] { window->setWindowTitle(L("update.window.title")); });
        m_window->installEventFilter(this);
        // Done only at creation, so a window the user has moved comes back where it was left.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void UpdateWindowController::dismiss()
{
    if (m_window)
        m_window->hide();
}

bool UpdateWindowController::eventFilter(QObject* watched, QEvent* event)
{
    using Kind = UpdateFlowModel::Phase::Kind;
    const Kind phase = m_model.phase().kind;
    // Qt can also deliver a close event to a window that is already hidden; the visibility test
    // keeps that from acknowledging anything.
    if (watched == m_window.get() && event->type() == QEvent::Close && m_window->isVisible() &&
        (phase == Kind::upToDate || phase == Kind::failed)) {
        // Runs a copy, which stays alive even if the call makes the model replace its own action.
        // The event is then passed on, so the window still closes.
        if (const auto acknowledge = m_model.cancelAction)
            acknowledge();
    }
    return QObject::eventFilter(watched, event);
}
