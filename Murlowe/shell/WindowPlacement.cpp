/*
 * Shrinks the size to the room inside the frame, centres the framed rectangle, then clamps its
 * corner.
 */
#include "Murlowe/shell/WindowPlacement.h"

#include <algorithm>

QRect WindowPlacement::placed(QSize wanted, const QRect& available, const QMargins& frame, QPoint centre)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    const QSize outer = size.grownBy(frame);
    QPoint corner = centre - QPoint(outer.width() / 2, outer.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1: an area 1000 wide from 0 lets a 300 wide
    // window start at 700.
    corner.setX(std::clamp(corner.x(), available.left(), available.right() + 1 - outer.width()));
    corner.setY(std::clamp(corner.y(), available.top(), available.bottom() + 1 - outer.height()));
    return {corner + QPoint(frame.left(), frame.top()), size};
}
