#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// The round dictation switch of the home screen: an accent disc with a breathing glow while on, a
// flat pale disc while off. A click flips `isOn` and emits toggled(); the button writes nothing
// else. Every size is a multiple of the disc's diameter; the widget is a square twice as wide, and
// the circle inscribed in it takes the clicks.
class BigPowerButton : public QAbstractButton {
    Q_OBJECT
public:
    BigPowerButton(int diameter, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Shows a value set elsewhere with the 0.25 s ease-in-out change; emits nothing.
    void setOn(bool on);
    bool isHovering() const { return m_hovering; }
    double pulse() const { return m_pulse; }
    // Holds the glow at one phase (screenshots).
    void freezePulse(double phase);
    // Looks the tooltip up again in the interface language.
    void retranslate();

    QSize sizeHint() const override;
    // The circle inscribed in the square, so the glow around the disc takes clicks as well.
    bool hitButton(const QPoint& pos) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void animateLook();

    int m_diameter;
    bool m_hovering = false;
    double m_pulse = 0;
    double m_onAmount = 0; // 0 off … 1 on, eased between the two looks
    QVariantAnimation* m_pulseAnimation = nullptr;
    QVariantAnimation* m_lookAnimation = nullptr;
};
