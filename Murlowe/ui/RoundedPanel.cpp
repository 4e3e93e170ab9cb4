/*
 * Paints a rounded rectangle from stored values, and each setter asks for a repaint. A brush
 * maker, once set, wins over the fill colour.
 */
#include "Murlowe/ui/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(double radius, QColor fill, QColor border, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border))
{
}

void RoundedPanel::setFillBrush(BrushMaker brush)
{
    m_brush = std::move(brush);
    update();
}

void RoundedPanel::setBorder(QColor border, double width)
{
    m_border = std::move(border);
    m_borderWidth = width;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the path: a border of 2 moves the shape in by 1 and so stays inside
    // the widget. A fully transparent border takes no room.
    const double inset = m_border.alpha() > 0 ? m_borderWidth / 2 : 0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    if (m_brush)
        painter.fillPath(path, m_brush(shape));
    else if (m_fill.alpha() > 0)
        painter.fillPath(path, m_fill);
    if (m_border.alpha() > 0)
        painter.strokePath(path, QPen(m_border, m_borderWidth));
}
