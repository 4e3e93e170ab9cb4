#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

// An on/off switch: a rounded track, tinted when on, with a white knob that slides; faded while
// disabled.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    // Puts the knob where the state says at once (screenshots, tests).
    void finishAnimation();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Also runs for setChecked() with signals blocked, so the knob always follows the state.
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QColor m_tint;
    QVariantAnimation m_knob;
    double m_position = 0; // 0 off … 1 on
};
