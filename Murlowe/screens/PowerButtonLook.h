#pragma once

#include <QPixmap>
#include <QPointF>

class QPainter;

// The pictures of the home screen's power button, for a disc of one diameter: the glow's two soft
// discs, drawn once for each device pixel ratio and then only faded and scaled as the glow breathes,
// and the disc with its ring, shadow and symbol, drawn once for each of the on and off looks. A
// frame of the breath thus costs a few picture draws instead of gradients and an icon rendered anew.
class PowerButtonLook {
public:
    explicit PowerButtonLook(int diameter);

    // The glow at `pulse` (0 dimmest and smallest … 1 brightest and largest), faded in by `amount`.
    void paintGlow(QPainter& painter, QPointF centre, double pulse, double amount, qreal ratio);
    // The disc between its off (0) and on (1) looks; only the two ends are kept as pictures.
    void paintFace(QPainter& painter, QPointF centre, double amount, qreal ratio);

    // How far from the centre the glow reaches at its brightest.
    double glowReach() const;

    // How many times the glow's discs were drawn anew: once per device pixel ratio.
    int glowRenders() const { return m_glowRenders; }

private:
    struct Picture {
        QPixmap pixmap;
        qreal ratio = 0;
    };

    void renderGlow(qreal ratio);
    void drawFace(QPainter& painter, QPointF centre, double amount, qreal ratio) const;
    // The side of the square a face is drawn in.
    double faceSide() const;
    const QPixmap& face(bool on, qreal ratio);

    int m_diameter;
    Picture m_outerGlow;
    Picture m_innerGlow;
    Picture m_faces[2]; // off, on
    int m_glowRenders = 0;
};
