#include "Murlowe/screens/BigPowerButton.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/KeyboardFocus.h"

#include <QEasingCurve>
#include <QPainter>
#include <QSignalBlocker>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kLookMs = 250;
constexpr double kHoverScale = 1.025;
using std::numbers::pi;

// Where in the breath `elapsedMs` falls, as an angle: 0 dimmest, pi brightest.
double breathAngle(qint64 elapsedMs)
{
    return 2 * pi * double(elapsedMs % BigPowerButton::kBreathMs) / BigPowerButton::kBreathMs;
}

} // namespace

BigPowerButton::BigPowerButton(int diameter, QWidget* parent)
    : QAbstractButton(parent), m_diameter(diameter), m_look(diameter)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Around the visible disc, not the glow's square.
    KeyboardFocus::setRingShape(*this, diameter / 2.0, diameter / 2);

    m_breathFrames.setSingleShot(true);
    m_breathFrames.setTimerType(Qt::PreciseTimer);
    connect(&m_breathFrames, &QTimer::timeout, this, &BigPowerButton::nextBreathFrame);

    m_lookAnimation = new QVariantAnimation(this);
    m_lookAnimation->setDuration(kLookMs);
    m_lookAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_lookAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_onAmount = value.toDouble();
        update();
    });
    // Turned off, the glow has faded out with the look: nothing is left to breathe.
    connect(m_lookAnimation, &QVariantAnimation::finished, this, &BigPowerButton::followScreen);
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

double BigPowerButton::pulseAt(qint64 elapsedMs)
{
    // Up and back down within one breath, eased in and out at both ends of each half.
    return (1 - std::cos(breathAngle(elapsedMs))) / 2;
}

int BigPowerButton::msToNextBreathStep(qint64 elapsedMs)
{
    const double angle = breathAngle(elapsedMs);
    const double steps = pulseAt(elapsedMs) * kBreathSteps;
    // A step reached a hair ago (or a millisecond early) is reached: the next one is due.
    constexpr double kReached = 0.05;
    // The angle at which the pulse reaches `step`, rising in the first half of the breath, falling in
    // the second.
    const auto rising = [](int step) { return std::acos(1 - 2.0 * step / kBreathSteps); };
    double next = 0;
    if (angle < pi)
        next = rising(std::min(int(std::floor(steps + kReached)) + 1, kBreathSteps));
    else
        next = 2 * pi - rising(std::max(int(std::ceil(steps - kReached)) - 1, 0));
    return std::max(1, int(std::ceil((next - angle) / (2 * pi) * kBreathMs)));
}

double BigPowerButton::pulse() const
{
    if (m_frozenPulse)
        return *m_frozenPulse;
    return m_breathClock.isValid() ? pulseAt(m_breathClock.elapsed()) : 0;
}

void BigPowerButton::freezePulse(double phase)
{
    m_frozenPulse = phase;
    m_lookAnimation->stop();
    m_onAmount = isChecked() ? 1 : 0;
    followScreen();
    update();
}

void BigPowerButton::animateLook()
{
    m_lookAnimation->stop();
    if (!isVisible()) {
        m_onAmount = isChecked() ? 1 : 0;
    } else {
        m_lookAnimation->setStartValue(m_onAmount);
        m_lookAnimation->setEndValue(isChecked() ? 1.0 : 0.0);
        m_lookAnimation->start();
    }
    followScreen();
}

void BigPowerButton::followScreen()
{
    const QWindow* shownIn = window()->windowHandle();
    const bool onScreen = m_shown && shownIn && shownIn->isExposed();
    const bool glowing = isChecked() || m_onAmount > 0;
    if (onScreen && glowing && !m_frozenPulse) {
        if (!m_breathFrames.isActive())
            m_breathFrames.start(msToNextBreathStep(m_breathClock.elapsed()));
    } else {
        m_breathFrames.stop();
    }
}

void BigPowerButton::nextBreathFrame()
{
    update();
    m_breathFrames.start(msToNextBreathStep(m_breathClock.elapsed()));
}

void BigPowerButton::retranslate()
{
    setAccessibleName(L(QStringLiteral("dictation.switch")));
    setToolTip(
        L(isChecked() ? QStringLiteral("home.button.help.on") : QStringLiteral("home.button.help.off")));
}

QSize BigPowerButton::sizeHint() const
{
    // Room for the whole glow at its brightest: a square any smaller cuts its edge off straight.
    const int side = 2 * std::max(m_diameter, int(std::ceil(m_look.glowReach())));
    return {side, side};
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
    QAbstractButton::showEvent(event);
    m_shown = true;
    m_onAmount = isChecked() ? 1 : 0;
    if (!m_breathClock.isValid())
        m_breathClock.start();
    // The window is exposed a moment after it is shown, and may be unmapped later without a hide.
    if (QWindow* shownIn = window()->windowHandle())
        shownIn->installEventFilter(this);
    followScreen();
}

void BigPowerButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    m_shown = false;
    followScreen();
}

bool BigPowerButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose)
        followScreen();
    return QAbstractButton::eventFilter(watched, event);
}

void BigPowerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    if (m_hovering) {
        painter.translate(centre);
        painter.scale(kHoverScale, kHoverScale);
        painter.translate(-centre);
    }
    const qreal ratio = devicePixelRatioF();
    if (m_onAmount > 0)
        m_look.paintGlow(painter, centre, pulse(), m_onAmount, ratio);
    m_look.paintFace(painter, centre, m_onAmount, ratio);
}
