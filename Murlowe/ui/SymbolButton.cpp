/*
 * Draws one symbol centred in a button of fixed size, asking Theme for the pixmap at each paint so
 * that it fits the present pixel ratio.
 */
#include "Murlowe/ui/SymbolButton.h"

#include "Murlowe/ui/Theme.h"

#include <QEvent>
#include <QPainter>

SymbolButton::SymbolButton(QString symbol, QColor color, int pixelSize, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(std::move(color)), m_pixelSize(pixelSize)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    // Leaves 4 pixels on every side: a symbol of 16 gives 24 by 24.
    return {m_pixelSize + 8, m_pixelSize + 8};
}

bool SymbolButton::event(QEvent* event)
{
    // Sent once the new tip is stored, so toolTip() already returns it.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap icon = Theme::symbol(m_symbol, m_color, m_pixelSize, devicePixelRatioF());
    painter.drawPixmap(
        QRect((width() - m_pixelSize) / 2, (height() - m_pixelSize) / 2, m_pixelSize, m_pixelSize), icon);
}
