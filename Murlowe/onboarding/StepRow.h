#pragma once

#include <QWidget>

class ActivitySpinner;
class QLabel;

enum class StepRowState { pending, running, done, failed };

// One line of the model preparation checklist: a status icon and the stage's name.
class StepRow : public QWidget {
    Q_OBJECT
public:
    StepRow(QString title, StepRowState state, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setState(StepRowState state);
    StepRowState state() const { return m_state; }

private:
    StepRowState m_state;
    QLabel* m_circle = nullptr;
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_check = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_title = nullptr;
};
