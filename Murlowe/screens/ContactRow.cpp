/*
 * Paints a whole contact card in one paintEvent, without child widgets of its own, and hands the
 * click's action to HoverRow. The painting works from the edges inwards: the tile is set from the
 * left, the mark from the right, and the two lines of text get the width left between them. A
 * change to the tile, the mark or the padding therefore moves the text too.
 */
#include "Murlowe/screens/ContactRow.h"

#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QPainter>
#include <QPainterPath>

using Widgets::pixelFont;

namespace {

constexpr int kPadding = 14;
constexpr int kTile = 36;

} // namespace

ContactRow::ContactRow(QString title, QString subtitle, QString icon, RoundedPanel::BrushMaker iconBackground,
                       Destination destination, std::function<void()> action, QWidget* parent)
    : HoverRow(std::move(action), parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
      m_icon(std::move(icon)), m_iconBackground(std::move(iconBackground)), m_destination(destination)
{
    // The width follows the layout, while the height stays at the one sizeHint() gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KeyboardFocus::setRingShape(*this, 12);
    // The title is painted and not held by a label, so assistive tools learn it from here.
    setAccessibleName(m_title);
}

QString ContactRow::markSymbol() const
{
    return m_destination == Destination::sheet ? QStringLiteral("chevron.right")
                                               : QStringLiteral("arrow.up.right.square");
}

QSize ContactRow::sizeHint() const
{
    // 14 above and below a tile of 36 makes 64. The 320 is only the preferred width.
    return {320, 2 * kPadding + kTile};
}

void ContactRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the outline one unit wide lies wholly inside the widget instead of
    // losing its outer half at the edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 12, 12);
    painter.fillPath(cardPath, Theme::cardBackground());
    painter.strokePath(cardPath, QPen(Theme::hairline(), 1));

    const QRectF tile(kPadding, (height() - kTile) / 2.0, kTile, kTile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 10, 10);
    // The maker gets the tile's rectangle, so its brush can span it; without a maker the tile is
    // plain blue.
    painter.fillPath(tilePath, m_iconBackground ? m_iconBackground(tile) : QBrush(Theme::brandBlue()));
    const int glyph = 15;
    painter.drawPixmap(
        QRectF(tile.center().x() - glyph / 2.0, tile.center().y() - glyph / 2.0, glyph, glyph).toRect(),
        Theme::symbol(m_icon, Qt::white, glyph, devicePixelRatioF()));

    const int mark = 12;
    const int markLeft = width() - kPadding - mark;
    QColor markColor = Theme::brandBlue();
    markColor.setAlphaF(isHovering() ? 1.0 : 0.6);
    painter.drawPixmap(QRect(markLeft, (height() - mark) / 2, mark, mark),
                       Theme::symbol(markSymbol(), markColor, mark, devicePixelRatioF()));

    // On a card 320 wide the tile ends at 50 and the text starts at 64; the mark starts at 294,
    // which leaves the text 222.
    const int textLeft = int(tile.right()) + 14;
    const int textWidth = markLeft - 8 - textLeft;
    const QFont titleFont = pixelFont(13, QFont::DemiBold);
    const QFont subtitleFont = pixelFont(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Both lines and the gap of 1 are centred as one block.
    const int textHeight = titleMetrics.height() + 1 + subtitleMetrics.height();
    const int top = (height() - textHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(Theme::navy());
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     DrawnText::elided(*this, titleMetrics, m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(Theme::textSecondary());
    painter.drawText(QRect(textLeft, top + titleMetrics.height() + 1, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     DrawnText::elided(*this, subtitleMetrics, m_subtitle, Qt::ElideRight, textWidth));
}
