#pragma once

#include <QObject>
#include <memory>

class UpdateFlowModel;
class UpdateWindowView;

// Owns the one update window, made on the first present() and then only shown and hidden.
// Closing it with its close button answers the flow as the window's cancel button would, so no
// check, download or install offer is left waiting on a window nobody sees. Main thread only.
class UpdateWindowController : public QObject {
    Q_OBJECT
public:
    explicit UpdateWindowController(UpdateFlowModel& model, QObject* parent = nullptr);
    ~UpdateWindowController() override;

    // Shows the window (making it the first time) in front, active.
    void present();
    // Hides the window, if there is one; it stays for the next present().
    void dismiss();

    // None before the first present().
    UpdateWindowView* window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UpdateFlowModel& m_model;
    std::unique_ptr<UpdateWindowView> m_window;
};
