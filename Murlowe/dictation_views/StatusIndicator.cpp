/*
 * Paints one dictation state as a white icon over a layered glow. The constructor fixes the state
 * and size and starts the animations that state needs; their ticks store m_pulse or m_angle and
 * request a repaint. paintEvent() then moves the origin to the widget's centre, draws the glow and
 * puts the icon on top. The paint helpers use coordinates around that centre, so they depend on
 * this translation.
 */
#include "Murlowe/dictation_views/StatusIndicator.h"

#include "Murlowe/ui/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr quint32 kInnerGlow = 0xB8F2FF;
constexpr quint32 kIconShadow = 0x0E2B66;
constexpr qreal kStillPulse = 0.6;

// One layer of the glow. The gains are multiplied by the pulse and added to the phase 0 values, so
// a gain of 0 keeps that property constant. The colour is a function, called at each paint.
struct Disc {
    QColor (*colour)();
    qreal diameter; // × size
    qreal blur;     // × size
    qreal opacity;  // at phase 0
    qreal opacityGain;
    qreal scale;
    qreal scaleGain;
};

QColor innerGlow()
{
    return colorFromHex(kInnerGlow);
}

// Ordered from largest to smallest, because paintGlow() draws them in this order and the later,
// smaller discs must lie on top.
const std::array<Disc, 3> kDiscs{{
    {&Theme::brandBlue, 2.2, 0.55, 0.35, 0.35, 0.85, 0.25},
    {&Theme::brandCyan, 1.5, 0.35, 0.5, 0.3, 0.9, 0.2},
    {&innerGlow, 0.95, 0.18, 0.55, 0.3, 1.0, 0.0},
}};

QImage symbolImage(const QString& name, qreal size, qreal devicePixelRatio, const QColor& colour)
{
    return Theme::symbol(name, colour, qRound(size), devicePixelRatio).toImage();
}

// A soft shadow: copies of the silhouette spread around the offset, fading out with the radius.
void paintShadow(QPainter& painter, const QRectF& target, const QImage& silhouette, qreal radius,
                 QPointF offset, qreal opacity)
{
    constexpr int kSpread = 8;
    painter.save();
    // Multiplying keeps an opacity the painter already has. The copies overlap, so each gets a
    // third: for 0.4 that is about 0.13 a copy, building up to about 0.68 where all eight cover an
    // opaque area.
    painter.setOpacity(painter.opacity() * opacity / 3.0);
    for (int step = 0; step < kSpread; ++step) {
        // Eight steps put the copies 45 degrees apart.
        const qreal turn = 2 * M_PI * step / kSpread;
        const QPointF shift = offset + QPointF(std::cos(turn), std::sin(turn)) * radius;
        painter.drawImage(target.translated(shift), silhouette);
    }
    painter.restore();
}

} // namespace

StatusIndicator::StatusIndicator(DictationState state, qreal size, QWidget* parent)
    : QWidget(parent), m_state(state), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    const bool breathes = state == DictationState::Recording || state == DictationState::Transcribing;
    if (breathes) {
        // Ease in and out up to full, then back down: a whole breath every 2 s.
        m_breath = new QVariantAnimation(this);
        // The value runs from 0 to 2 and is folded at 1, so 0.5 and 1.5 both give a pulse of 0.5.
        // Both ends give 0, so the loop restarts without a jump.
        m_breath->setStartValue(0.0);
        m_breath->setEndValue(2.0);
        m_breath->setDuration(2000);
        m_breath->setLoopCount(-1);
        connect(m_breath, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal t = value.toReal();
            m_pulse = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t <= 1.0 ? t : 2.0 - t);
            update();
        });
        m_breath->start();
    } else if (state != DictationState::Idle) {
        m_pulse = kStillPulse;
    }
    if (state == DictationState::Transcribing) {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        // 360 and 0 degrees look the same, so the arc turns on smoothly when the loop restarts,
        // every 850 ms.
        m_spin->setEndValue(360.0);
        m_spin->setDuration(850);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toReal();
            update();
        });
        m_spin->start();
    }
}

// A state without animations leaves both pointers null, which counts as not running.
bool StatusIndicator::isAnimating() const
{
    const auto running = [](const QVariantAnimation* animation) {
        return animation && animation->state() == QAbstractAnimation::Running;
    };
    return running(m_breath) || running(m_spin);
}

qreal StatusIndicator::spinnerLineWidth(qreal size)
{
    // Sizes below about 14.5 get the minimum: 0.11 × 14 = 1.54 becomes 1.6, while size 20 gives
    // 2.2.
    return std::max(1.6, 0.11 * size);
}

QSize StatusIndicator::sizeHint() const
{
    // The glow needs room around the icon, so size 20 takes a 60 pixel square. Idle paints nothing
    // and takes only the icon's own size.
    const qreal edge = m_state == DictationState::Idle ? m_size : 3 * m_size;
    return QSize(qRound(edge), qRound(edge));
}

void StatusIndicator::paintEvent(QPaintEvent*)
{
    if (m_state == DictationState::Idle)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(QRectF(rect()).center());
    paintGlow(painter);
    switch (m_state) {
    case DictationState::Recording:
        paintSymbol(painter, QStringLiteral("mic.fill"));
        break;
    case DictationState::Transcribing:
        paintSpinner(painter);
        break;
    case DictationState::MicBlocked:
    case DictationState::MicBusy:
        paintSlashedMicrophone(painter);
        break;
    case DictationState::NotSignedIn:
        paintSymbol(painter, QStringLiteral("lock.fill"));
        break;
    case DictationState::ModelMissing:
        paintSymbol(painter, QStringLiteral("waveform.slash"));
        break;
    case DictationState::OnClipboard:
        paintSymbol(painter, QStringLiteral("doc.on.clipboard.fill"));
        break;
    case DictationState::Idle:
        break;
    }
}

// Three blurred discs behind the icon; the blur is a radial fade across twice the blur radius.
void StatusIndicator::paintGlow(QPainter& painter) const
{
    for (const Disc& disc : kDiscs) {
        const qreal radius = disc.diameter * m_size / 2;
        const qreal blur = disc.blur * m_size;
        const qreal outer = radius + blur;
        QRadialGradient gradient(QPointF(0, 0), outer);
        QColor solid = disc.colour();
        QColor clear = solid;
        clear.setAlphaF(0);
        gradient.setColorAt(0, solid);
        // The fade is centred on the disc's edge. For the blue disc at size 20, radius 22 and blur
        // 11 give an outer radius of 33: solid up to 0.33, half transparent at 0.67, clear at 1.
        // The lower bound of 0 covers a blur wider than the radius.
        gradient.setColorAt(std::max(0.0, (radius - blur) / outer), solid);
        gradient.setColorAt(radius / outer,
                            QColor::fromRgbF(solid.redF(), solid.greenF(), solid.blueF(), 0.5));
        gradient.setColorAt(1, clear);
        painter.save();
        // Scaling about the origin grows the disc evenly around the icon; the restore below keeps
        // it from adding up over the discs.
        painter.scale(disc.scale + disc.scaleGain * m_pulse, disc.scale + disc.scaleGain * m_pulse);
        painter.setOpacity(disc.opacity + disc.opacityGain * m_pulse);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(0, 0), outer, outer);
        painter.restore();
    }
}

void StatusIndicator::paintSymbol(QPainter& painter, const QString& name) const
{
    const qreal ratio = devicePixelRatioF();
    const QRectF target(-m_size / 2, -m_size / 2, m_size, m_size);
    // The tight black shadow goes first, the wider tinted one over it, and the white symbol last.
    // The shadow radii and offset are fixed lengths and do not grow with m_size.
    paintShadow(painter, target, symbolImage(name, m_size, ratio, Qt::black), 0.6, {}, 0.35);
    paintShadow(painter, target, symbolImage(name, m_size, ratio, colorFromHex(kIconShadow)), 1.4, {0, 0.5},
                0.4);
    painter.drawImage(target, symbolImage(name, m_size, ratio, Qt::white));
}

void StatusIndicator::paintSlashedMicrophone(QPainter& painter) const
{
    paintSymbol(painter, QStringLiteral("mic.fill"));
    // Longer than the icon's diagonal, so the slash sticks out at both ends: at size 20 the bar is
    // 31 by 2.2 and the diagonal about 28.3.
    const qreal width = 1.55 * m_size;
    const qreal height = 0.11 * m_size;
    painter.save();
    // With y pointing down, -45 degrees makes the bar rise from lower left to upper right.
    painter.rotate(-45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(-width / 2, -height / 2, width, height), height / 2, height / 2);
    painter.restore();
}

// 72 % of a circle, turning clockwise; Qt counts arc angles anticlockwise from three o'clock.
void StatusIndicator::paintSpinner(QPainter& painter) const
{
    const qreal diameter = 0.9 * m_size;
    QPen pen(Qt::white, spinnerLineWidth(m_size), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.rotate(m_angle);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Arc lengths are in sixteenths of a degree: 0.72 × 360 × 16 rounds to 4147, about 259
    // degrees, and the minus sign makes it clockwise.
    painter.drawArc(QRectF(-diameter / 2, -diameter / 2, diameter, diameter), 0, -qRound(0.72 * 360 * 16));
    painter.restore();
}
