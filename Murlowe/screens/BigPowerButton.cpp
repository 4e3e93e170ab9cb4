#include "Murlowe/screens/BigPowerButton.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr int kBreathMs = 3600; // 1.8 s in, 1.8 s out
constexpr int kLookMs = 250;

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

} // namespace

BigPowerButton::BigPowerButton(int diameter, QWidget* parent) : QAbstractButton(parent), m_diameter(diameter)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Around the visible disc, not the glow's square.
    KeyboardFocus::setRingShape(*this, diameter / 2.0, diameter / 2);

    m_pulseAnimation = new QVariantAnimation(this);
    m_pulseAnimation->setStartValue(0.0);
    m_pulseAnimation->setEndValue(1.0);
    m_pulseAnimation->setDuration(kBreathMs);
    m_pulseAnimation->setLoopCount(-1);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Up and back down within one loop, eased at both ends of each half.
        const double t = value.toDouble();
        const QEasingCurve ease(QEasingCurve::InOutSine);
        m_pulse = ease.valueForProgress(t < 0.5 ? t * 2 : 2 - t * 2);
        if (m_onAmount > 0)
            update();
    });

    m_lookAnimation = new QVariantAnimation(this);
    m_lookAnimation->setDuration(kLookMs);
    m_lookAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_lookAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_onAmount = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this] {
        animateLook();
        retranslate();
    });
    retranslate();
}

void BigPowerButton::setOn(bool on)
{
    if (on == isChecked())
        return;
    const QSignalBlocker blocker(this);
    setChecked(on);
    animateLook();
    retranslate();
}

void BigPowerButton::freezePulse(double phase)
{
    m_pulseAnimation->stop();
    m_pulse = phase;
    m_lookAnimation->stop();
    m_onAmount = isChecked() ? 1 : 0;
    update();
}

void BigPowerButton::animateLook()
{
    m_lookAnimation->stop();
    if (!isVisible()) {
        m_onAmount = isChecked() ? 1 : 0;
        return;
    }
    m_lookAnimation->setStartValue(m_onAmount);
    m_lookAnimation->setEndValue(isChecked() ? 1.0 : 0.0);
    m_lookAnimation->start();
}

void BigPowerButton::retranslate()
{
    setAccessibleName(L(QStringLiteral("dictation.switch")));
    setToolTip(
        L(isChecked() ? QStringLiteral("home.button.help.on") : QStringLiteral("home.button.help.off")));
}

QSize BigPowerButton::sizeHint() const
{
    return {2 * m_diameter, 2 * m_diameter};
}

bool BigPowerButton::hitButton(const QPoint& pos) const
{
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= m_diameter;
}

void BigPowerButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BigPowerButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BigPowerButton::showEvent(QShowEvent* event)
{
    m_onAmount = isChecked() ? 1 : 0;
    if (m_pulseAnimation->state() != QAbstractAnimation::Running)
        m_pulseAnimation->start();
    QAbstractButton::showEvent(event);
}

void BigPowerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double d = m_diameter;
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    if (m_hovering)
        painter.scale(1.025, 1.025);
    painter.translate(-centre);

    const double on = m_onAmount;
    if (on > 0) {
        painter.save();
        painter.translate(centre);
        painter.scale(0.95 + 0.10 * m_pulse, 0.95 + 0.10 * m_pulse);
        paintSoftDisc(painter, {}, 1.55 * d / 2, 0.22 * d, Theme::brandBlue(), on * (0.18 + 0.18 * m_pulse));
        painter.restore();
        painter.save();
        painter.translate(centre);
        painter.scale(0.95 + 0.08 * m_pulse, 0.95 + 0.08 * m_pulse);
        paintSoftDisc(painter, {}, 1.25 * d / 2, 0.14 * d, Theme::brandCyan(), on * (0.28 + 0.20 * m_pulse));
        painter.restore();
    }

    // The disc's shadow: navy, 4 down, soft over 10.
    paintSoftDisc(painter, centre + QPointF(0, 4), d / 2, 10, Theme::navy(), 0.08 + 0.10 * on);

    const QRectF disc(centre.x() - d / 2, centre.y() - d / 2, d, d);
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.fillPath(circle, Theme::hairline());
    if (on > 0) {
        painter.setOpacity(on);
        painter.fillPath(circle, Theme::accent(disc));
        painter.setOpacity(1);
    }
    QColor ring(Qt::white);
    ring.setAlphaF(0.5 + (0.15 - 0.5) * on);
    painter.strokePath(circle, QPen(ring, 1.5));

    const int symbolSize = int(std::lround(0.34 * d));
    const QRectF symbolRect(centre.x() - symbolSize / 2.0, centre.y() - symbolSize / 2.0, symbolSize,
                            symbolSize);
    if (on > 0) {
        QColor shadow = colorFromHex(0x0E2B66, 0.25 * on);
        painter.drawPixmap(
            symbolRect.translated(0, 1).toRect(),
            Theme::symbol(QStringLiteral("mic.fill"), shadow, symbolSize, devicePixelRatioF()));
    }
    const QColor symbolColor = Theme::blend(Theme::textSecondary(), Qt::white, on);
    painter.drawPixmap(symbolRect.toRect(), Theme::symbol(QStringLiteral("mic.fill"), symbolColor, symbolSize,
                                                          devicePixelRatioF()));
}
