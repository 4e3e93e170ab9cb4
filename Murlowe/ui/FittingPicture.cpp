/*
 * Reports the picture's own size as its hint and a lower minimum, then draws the picture at
 * whatever size the layout leaves it. Sizes are in device-independent pixels, so a high-resolution
 * pixmap is not shown too large.
 */
#include "Murlowe/ui/FittingPicture.h"

#include <QPainter>
#include <QStyle>

FittingPicture::FittingPicture(QPixmap picture, int minimumHeight, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)), m_minimumHeight(minimumHeight)
{
    // Maximum makes the hint's height the upper limit: the widget may shrink but does not grow.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QSize FittingPicture::sizeHint() const
{
    return m_picture.deviceIndependentSize().toSize().grownBy(contentsMargins());
}

QSize FittingPicture::minimumSizeHint() const
{
    // A picture lower than the minimum asks only for its own height: 80 with a minimum of 120
    // gives 80.
    return {0, std::min(m_minimumHeight, m_picture.deviceIndependentSize().toSize().height()) +
                   contentsMargins().top() + contentsMargins().bottom()};
}

QSize FittingPicture::drawnSize() const
{
    const QSize full = m_picture.deviceIndependentSize().toSize();
    // Bounding by the full size prevents enlargement. A 400 by 200 picture in a space of 400 by
    // 100 is drawn at 200 by 100.
    return full.scaled(contentsRect().size().boundedTo(full), Qt::KeepAspectRatio);
}

void FittingPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, drawnSize(), contentsRect()),
                       m_picture);
}
