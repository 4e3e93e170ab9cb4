#pragma once

#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

class Switch;

// The large dictation on/off card: an icon badge, the app's name, a one-line status and a switch.
// Tinted and accented while on, neutral while off. Only the switch changes the value; every change,
// from the switch or from setOn(), animates over 0.18 s.
class ToggleCard : public QWidget {
    Q_OBJECT
public:
    explicit ToggleCard(QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    // Shows a value changed elsewhere; emits nothing.
    void setOn(bool on);
    // Skips the animation (screenshots, tests).
    void finishAnimation();

    Switch* switchButton() const { return m_switch; }

signals:
    // The user flipped the switch.
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void applyLook();

    bool m_on = false;
    double m_progress = 0; // 0 off … 1 on, animated
    QVariantAnimation m_animation;
    QWidget* m_badge = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    Switch* m_switch = nullptr;
};
