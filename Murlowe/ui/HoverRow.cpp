/*
 * Pointer enter and leave both go through setHovering, which stores the flag before it calls the
 * virtual hoverChanged, so an override already reads the new state from isHovering.
 */
#include "Murlowe/ui/HoverRow.h"

HoverRow::HoverRow(std::function<void()> action, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Sized by its layout, as a plain widget is: a row's text may wrap.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void HoverRow::setHovering(bool hovering)
{
    m_hovering = hovering;
    hoverChanged();
}

void HoverRow::hoverChanged()
{
    update();
}

// QAbstractButton leaves painting pure virtual; the empty body leaves the row to its children.
void HoverRow::paintEvent(QPaintEvent*) {}

void HoverRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}
