/*
 * Paints a ring of fading spokes and moves the darkest one on by a step at each timer tick, 0.8
 * seconds a turn. The timer runs only between the show and hide events.
 */
#include "Murlowe/update_views/UpdateSpinner.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>

UpdateSpinner::UpdateSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kDiameter, kDiameter);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void UpdateSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double spokeDegrees = 360.0 / kSpokes;
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor color = Theme::textSecondary();
        // With 8 spokes and step 2, spoke 2 has age 0 and alpha 1.0, spoke 1 has age 1, and spoke
        // 3 has age 7 and the lowest alpha, 0.2.
        color.setAlphaF(1.0 - 0.8 * age / (kSpokes - 1));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(spoke * spokeDegrees);
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
        painter.restore();
    }
}

void UpdateSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void UpdateSpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
