#include "Murlowe/screens/PowerButtonLook.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

// Qt's raster engine shares the lines of one drawing among its threads from 96 lines on.
constexpr double kBandDeviceLines = 80;
// The disc's shadow: navy, 4 down, soft over 10.
constexpr double kShadowBlur = 10;
constexpr double kShadowDrop = 4;

struct GlowDisc {
    double radius;
    double blur;
    double opacity;   // at pulse 0
    double opacityUp; // added at pulse 1
    double scaleUp;   // added to 0.95 at pulse 1

    double reach() const { return radius + blur; }
};

GlowDisc outerDisc(double d)
{
    return {1.55 * d / 2, 0.22 * d, 0.18, 0.18, 0.10};
}

GlowDisc innerDisc(double d)
{
    return {1.25 * d / 2, 0.14 * d, 0.28, 0.20, 0.08};
}

// A disc of `color` whose edge fades over `blur` either side, standing for a blurred circle.
void paintSoftDisc(QPainter& painter, QPointF centre, double radius, double blur, QColor color,
                   double opacity)
{
    const double outer = radius + blur;
    QRadialGradient gradient(centre, outer);
    QColor solid = color;
    solid.setAlphaF(opacity);
    QColor clear = color;
    clear.setAlphaF(0);
    const double innerStop = std::max(0.0, (radius - blur) / outer);
    gradient.setColorAt(0, solid);
    gradient.setColorAt(innerStop, solid);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

// A transparent picture of `side` logical pixels at `ratio`, to be drawn into.
QPixmap blankPicture(double side, qreal ratio)
{
    const int device = int(std::ceil(side * ratio));
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Draws `picture` (made for a square of `side`) centred on `centre`, scaled by `scale` and faded by
// `opacity`. Qt's raster engine shares a drawing of 96 lines or more among its threads, and waking
// them costs more than the drawing itself: the picture goes in bands of fewer lines, each drawn on
// this thread, with no smoothed edges (they would add spans to each line; the pictures' edges are
// clear anyway).
void drawCentred(QPainter& painter, QPointF centre, const QPixmap& picture, double side, double scale = 1,
                 double opacity = 1)
{
    const double half = side * scale / 2;
    const double band = std::floor(kBandDeviceLines / picture.devicePixelRatio());
    for (double top = std::floor(centre.y() - half); top < centre.y() + half; top += band) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(QRectF(centre.x() - half - 1, top, 2 * half + 2, band), Qt::IntersectClip);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.setOpacity(painter.opacity() * opacity);
        painter.drawPixmap(QRectF(-side / 2, -side / 2, side, side), picture, QRectF(picture.rect()));
        painter.restore();
    }
}

} // namespace

PowerButtonLook::PowerButtonLook(int diameter) : m_diameter(diameter) {}

void PowerButtonLook::renderGlow(qreal ratio)
{
    const double d = m_diameter;
    const auto render = [ratio](const GlowDisc& disc, const QColor& color) {
        const double side = 2 * disc.reach();
        QPixmap pixmap = blankPicture(side, ratio);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSoftDisc(painter, {side / 2, side / 2}, disc.radius, disc.blur, color, 1.0);
        return Picture{pixmap, ratio};
    };
    m_outerGlow = render(outerDisc(d), Theme::brandBlue());
    m_innerGlow = render(innerDisc(d), Theme::brandCyan());
    ++m_glowRenders;
}

void PowerButtonLook::paintGlow(QPainter& painter, QPointF centre, double pulse, double amount, qreal ratio)
{
    if (m_outerGlow.ratio != ratio)
        renderGlow(ratio);
    const double d = m_diameter;
    const auto draw = [&](const GlowDisc& disc, const Picture& picture) {
        drawCentred(painter, centre, picture.pixmap, 2 * disc.reach(), 0.95 + disc.scaleUp * pulse,
                    amount * (disc.opacity + disc.opacityUp * pulse));
    };
    draw(outerDisc(d), m_outerGlow);
    draw(innerDisc(d), m_innerGlow);
}

double PowerButtonLook::glowReach() const
{
    const double d = m_diameter;
    double reach = 0;
    for (const GlowDisc& disc : {outerDisc(d), innerDisc(d)})
        reach = std::max(reach, disc.reach() * (0.95 + disc.scaleUp));
    return reach;
}

void PowerButtonLook::paintFace(QPainter& painter, QPointF centre, double amount, qreal ratio)
{
    if (amount > 0 && amount < 1) {
        drawFace(painter, centre, amount, ratio);
        return;
    }
    drawCentred(painter, centre, face(amount >= 1, ratio), faceSide());
}

double PowerButtonLook::faceSide() const
{
    // The disc with its shadow's blur and drop, and a pixel or two for the ring's stroke.
    return m_diameter + 2 * (kShadowBlur + kShadowDrop + 2);
}

const QPixmap& PowerButtonLook::face(bool on, qreal ratio)
{
    Picture& picture = m_faces[on ? 1 : 0];
    if (picture.ratio != ratio) {
        const double side = faceSide();
        picture = {blankPicture(side, ratio), ratio};
        QPainter painter(&picture.pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawFace(painter, {side / 2, side / 2}, on ? 1.0 : 0.0, ratio);
    }
    return picture.pixmap;
}

void PowerButtonLook::drawFace(QPainter& painter, QPointF centre, double amount, qreal ratio) const
{
    const double d = m_diameter;
    paintSoftDisc(painter, centre + QPointF(0, kShadowDrop), d / 2, kShadowBlur, Theme::navy(),
                  0.08 + 0.10 * amount);

    const QRectF disc(centre.x() - d / 2, centre.y() - d / 2, d, d);
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.fillPath(circle, Theme::hairline());
    if (amount > 0) {
        painter.save();
        painter.setOpacity(amount);
        painter.fillPath(circle, Theme::accent(disc));
        painter.restore();
    }
    QColor ring(Qt::white);
    ring.setAlphaF(0.5 + (0.15 - 0.5) * amount);
    painter.strokePath(circle, QPen(ring, 1.5));

    const int symbolSize = int(std::lround(0.34 * d));
    const QRectF symbolRect(centre.x() - symbolSize / 2.0, centre.y() - symbolSize / 2.0, symbolSize,
                            symbolSize);
    if (amount > 0) {
        const QColor shadow = colorFromHex(0x0E2B66, 0.25 * amount);
        painter.drawPixmap(symbolRect.translated(0, 1).toRect(),
                           Theme::symbol(QStringLiteral("mic.fill"), shadow, symbolSize, ratio));
    }
    const QColor symbolColor = Theme::blend(Theme::textSecondary(), Qt::white, amount);
    painter.drawPixmap(symbolRect.toRect(),
                       Theme::symbol(QStringLiteral("mic.fill"), symbolColor, symbolSize, ratio));
}
