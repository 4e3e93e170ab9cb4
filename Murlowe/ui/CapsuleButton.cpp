/*
 * A self-painted button that takes its text, enabled state and clicks from QAbstractButton and
 * supplies only its size and look. The symbol's side is not stored: sizeHint() and paintEvent()
 * both derive it from the font's pixel size, and the two must agree or the text loses room.
 */
#include "Murlowe/ui/CapsuleButton.h"

#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSymbolGap = 6;
}

CapsuleButton::CapsuleButton(QString symbol, int textPixelSize, QSize padding, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_padding(padding)
{
    setFont(Widgets::pixelFont(textPixelSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // A capsule, however tall.
    KeyboardFocus::setRingShape(*this, 1000);
    // Fixed both ways, so layouts give the button exactly its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * m_padding.width();
    // The symbol is one pixel larger than the font and is followed by the gap: a 12-pixel font
    // adds 13 + 6 = 19. An empty symbol adds nothing.
    if (!m_symbol.isEmpty())
        width += font().pixelSize() + 1 + kSymbolGap;
    return {width, metrics.height() + 2 * m_padding.height()};
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath path;
    // A radius of half the height makes the ends full semicircles.
    path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    if (isEnabled())
        painter.fillPath(path, Theme::accent(shape));
    else
        painter.fillPath(path, Theme::hairline());

    QRect content = rect().adjusted(m_padding.width(), 0, -m_padding.width(), 0);
    if (!m_symbol.isEmpty()) {
        const int side = font().pixelSize() + 1;
        // Passes the screen's pixel ratio along for the symbol, while the rectangle it is drawn
        // into stays in logical pixels.
        const QPixmap icon = Theme::symbol(m_symbol, Qt::white, side, devicePixelRatioF());
        painter.drawPixmap(QRect(content.left(), (height() - side) / 2, side, side), icon);
        // Moves only the left edge; the right edge, and with it the right padding, stays.
        content.setLeft(content.left() + side + kSymbolGap);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
}
