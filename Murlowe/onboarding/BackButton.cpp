/*
 * QAbstractButton supplies the clicking and keyboard handling but paints nothing, so the whole
 * look comes from paintEvent().
 */
#include "Murlowe/onboarding/BackButton.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void BackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor circle = Theme::hairline();
    circle.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(QRectF(rect()));
    constexpr int side = 13;
    // Integer division puts the 13-pixel glyph at (24 - 13) / 2 = 5, leaving 5 pixels before it
    // and 6 after.
    painter.drawPixmap(
        QRect((width() - side) / 2, (height() - side) / 2, side, side),
        Theme::symbol(QStringLiteral("chevron.left"), Theme::textSecondary(), side, devicePixelRatioF()));
}
