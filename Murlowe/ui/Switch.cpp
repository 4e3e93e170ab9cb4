/*
 * Paints the switch from m_position rather than from the checked state, so the knob can lie
 * between the two ends. A state change starts an animation whose steps update m_position and
 * repaint.
 */
#include "Murlowe/ui/Switch.h"

#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"

#include <QEvent>
#include <QPainter>

Switch::Switch(QWidget* parent) : QAbstractButton(parent), m_tint(Theme::brandBlue())
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Half the track's height of 22, so the ring is a capsule as the track is.
    KeyboardFocus::setRingShape(*this, 11);
    m_knob.setDuration(180);
    m_knob.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_knob, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
}

void Switch::checkStateSet()
{
    // Only a change the user can watch slides; a switch not on screen yet shows its state from its
    // first frame.
    if (!isVisible()) {
        finishAnimation();
        return;
    }
    m_knob.stop();
    // Starting from the present position lets a click in mid-slide turn the knob back without a
    // jump.
    m_knob.setStartValue(m_position);
    m_knob.setEndValue(isChecked() ? 1.0 : 0.0);
    m_knob.start();
}

void Switch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    // During a click Qt holds back its own call of checkStateSet(), so it is made here, once the
    // base class has flipped the state.
    checkStateSet();
}

void Switch::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Switch::finishAnimation()
{
    m_knob.stop();
    m_position = isChecked() ? 1.0 : 0.0;
    update();
}

void Switch::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

QSize Switch::sizeHint() const
{
    return {38, 22};
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF track = QRectF(0, 0, 38, 22).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::blend(colorFromHex(0xD5D9E6), m_tint, m_position));
    painter.drawRoundedRect(track, 11, 11);
    // The knob is 18 wide with 2 pixels free at either end, so it travels 38 - 22 = 16: its left
    // edge is at 2 when off and 18 when on.
    const double knobX = track.left() + 2 + (track.width() - 22) * m_position;
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(QRectF(knobX, track.top() + 2.5, 18, 18));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, track.top() + 2, 18, 18));
}
