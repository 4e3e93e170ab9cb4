#pragma once

#include "Murlowe/screens/PowerButtonLook.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>

class QVariantAnimation;

// The round dictation switch of the home screen: an accent disc with a breathing glow while on, a
// flat pale disc while off. A click flips `isOn` and emits toggled(); the button writes nothing
// else. Every size is a multiple of the disc's diameter; the widget is a square twice as wide, and
// the circle inscribed in it takes the clicks.
class BigPowerButton : public QAbstractButton {
    Q_OBJECT
public:
    // One breath, in and out.
    static constexpr int kBreathMs = 3600;
    // The glow is drawn anew each time it has moved by this share of its swing, in and again out:
    // its edge by 0.6 of a pixel, its colour by less than one part in a hundred. The eye sees a steady
    // swell, drawn 13 times a second on average (21 where it swells fastest, 4 at its turns).
    static constexpr int kBreathSteps = 24;

    // Where the breath is at `elapsedMs` after it began: 0 dimmest … 1 brightest.
    static double pulseAt(qint64 elapsedMs);
    // How long from `elapsedMs` until the glow has moved on by one step.
    static int msToNextBreathStep(qint64 elapsedMs);

    BigPowerButton(int diameter, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Shows a value set elsewhere with the 0.25 s ease-in-out change; emits nothing.
    void setOn(bool on);
    bool isHovering() const { return m_hovering; }
    // Where the breath is now: 0 dimmest … 1 brightest.
    double pulse() const;
    const PowerButtonLook& look() const { return m_look; }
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
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateLook();
    // Starts the breath's frames while the glow shows on screen, and stops them otherwise.
    void followScreen();
    void nextBreathFrame();

    int m_diameter;
    bool m_hovering = false;
    bool m_shown = false;  // between a show and a hide, the window's own (a minimised window) included
    double m_onAmount = 0; // 0 off … 1 on, eased between the two looks
    std::optional<double> m_frozenPulse;
    QElapsedTimer m_breathClock;
    QTimer m_breathFrames{this};
    QVariantAnimation* m_lookAnimation = nullptr;
    PowerButtonLook m_look;
};
