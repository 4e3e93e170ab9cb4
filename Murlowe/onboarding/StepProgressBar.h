#pragma once

#include <QWidget>

// Five capsules, 3 pixels high with 4 between them: those up to the current step in the accent
// gradient, the rest in the hairline colour.
class StepProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit StepProgressBar(QWidget* parent = nullptr);

    void setCurrent(int rawStep);
    int filledCount() const { return m_current + 1; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current = 0;
};
