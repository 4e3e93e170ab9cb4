/*
 * Paints a gradient disc filling the widget and centres the initials on it, with the font derived
 * from the widget's width. The size is fixed at construction; later only the initials change,
 * which costs a repaint and no new layout.
 */
#include "Murlowe/ui/AvatarView.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>

AvatarView::AvatarView(QString initials, int size, QWidget* parent)
    : QWidget(parent), m_initials(std::move(initials))
{
    setFixedSize(size, size);
}

void AvatarView::setInitials(const QString& initials)
{
    m_initials = initials;
    update();
}

void AvatarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent(circle));
    painter.drawEllipse(circle);
    QFont font = this->font();
    // 38 percent of the width: 30 gives 11 pixels and 64 gives 24. The floor of 1 is there because
    // a pixel size must be above zero.
    font.setPixelSize(qMax(1, qRound(width() * 0.38)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, m_initials);
}
