#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

// A question asked inside the window it concerns, in the app's own look: the whole window dims
// and a card in its middle holds the question, an optional explanation, Cancel and the action
// (red when it destroys something). Cancel is the default; Escape cancels. The overlay closes and
// deletes itself once either button is pressed.
class AlertOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Action { standard, destructive };

    struct Texts {
        QString title;
        QString message;
        QString cancel;
        QString action;
    };

    AlertOverlay(QWidget* over, Texts texts, Action action);

    // Shows the overlay over the top-level window of `over`, with the focus on Cancel.
    void open();

    QString titleText() const;
    QString messageText() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* actionButton() const { return m_action; }
    // The card holding the question, for tests of its place.
    QWidget* card() const { return m_card; }

signals:
    void accepted();
    void rejected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(bool accepted);

    QWidget* m_card = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_action = nullptr;
};
