/*
 * A looping animation runs from 0 to 360 in a second; each step stores the angle and asks for a
 * repaint, and paintEvent() draws a full ring with an arc over it at that angle. The show and hide
 * events start and stop the animation, so a hidden spinner causes no timer work.
 */
#include "Murlowe/ui/ActivitySpinner.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

ActivitySpinner::ActivitySpinner(int side, QWidget* parent)
    : QWidget(parent), m_rotation(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    m_rotation->setStartValue(0);
    m_rotation->setEndValue(360);
    m_rotation->setDuration(1000);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toInt();
        update();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A ninth of the width, but at least 1.5: a side of 18 gives 2.
    const qreal pen = qMax(1.5, width() / 9.0);
    painter.setPen(QPen(Theme::hairline(), pen));
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::textSecondary(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90 minus
    // the angle puts 0 at the top and turns clockwise; the negative span draws 100 degrees
    // clockwise from there.
    painter.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_rotation->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    m_rotation->stop();
    QWidget::hideEvent(event);
}
