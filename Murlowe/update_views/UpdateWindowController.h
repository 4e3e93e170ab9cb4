#pragma once

#include "Murlowe/update/UpdateWindowControlling.h"

#include <QObject>
#include <memory>

class UpdateFlowModel;
class UpdateWindowView;

// Owns the one update window, made on the first present() and then only shown and hidden; its
// title follows the interface language. Closing it with its close button only hides it: a check,
// a download or an offer to install goes on and shows again at the next present(). A flow that has
// ended (nothing new, or a failure) is acknowledged by the close as by its Close button, so it
// holds up no later check. Main thread only.
class UpdateWindowController : public QObject, public UpdateWindowControlling {
    Q_OBJECT
public:
    explicit UpdateWindowController(UpdateFlowModel& model, QObject* parent = nullptr);
    ~UpdateWindowController() override;

    // Shows the window (making it the first time) in front, active.
    void present() override;
    // Hides the window, if there is one; it stays for the next present().
    void dismiss() override;

    // None before the first present().
    UpdateWindowView* window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UpdateFlowModel& m_model;
    std::unique_ptr<UpdateWindowView> m_window;
};
