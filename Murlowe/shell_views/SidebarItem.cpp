/*
 * Lays out and paints a sidebar row whose title may wrap, so its height depends on its width.
 * heightForWidth measures the title with the same font and text width that paintEvent draws with;
 * the two must stay in step, or wrapped titles are cut off. Selection changes the font weight as
 * well as the colours and therefore the layout too, while hover only needs a repaint.
 */
#include "Murlowe/shell_views/SidebarItem.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 8;
constexpr int kIconFrame = 18;
constexpr int kSpacing = 10;
constexpr int kIconSize = 14;
} // namespace

SidebarItem::SidebarItem(AppSection section, QWidget* parent) : QAbstractButton(parent), m_section(section)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    retranslate();
}

void SidebarItem::setSelected(bool selected)
{
    // The sidebar calls this on each row for every selection, so rows that keep their state skip
    // the new layout and repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The heavier font of a selected row can wrap the title differently, so the layout has to ask
    // for the height again.
    updateGeometry();
    update();
}

QColor SidebarItem::background() const
{
    if (m_selected) {
        QColor selected = Theme::brandBlue();
        selected.setAlphaF(0.1);
        return selected;
    }
    if (m_hovering) {
        QColor hover = Theme::hairline();
        hover.setAlphaF(0.6);
        return hover;
    }
    return Qt::transparent;
}

void SidebarItem::retranslate()
{
    setText(AppSections::title(m_section));
    setAccessibleName(text());
    updateGeometry();
    update();
}

QFont SidebarItem::titleFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

int SidebarItem::heightForWidth(int width) const
{
    // At a width of 180 the title gets 180 - 20 - 18 - 10 = 132 pixels. Below 49 the sum would
    // drop to zero or less, hence the floor of 1.
    const int textWidth = qMax(1, width - 2 * kPaddingX - kIconFrame - kSpacing);
    const QRect bounds =
        QFontMetrics(titleFont()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text());
    // The icon's frame sets the least height: a 16 pixel title still gives 18 + 16 = 34, while one
    // wrapped to 32 gives 48.
    return qMax(bounds.height(), kIconFrame) + 2 * kPaddingY;
}

QSize SidebarItem::sizeHint() const
{
    return {180, heightForWidth(180)};
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, background());

    const QRect content = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const QString symbol = AppSections::systemImage(m_section);
    const qreal ratio = devicePixelRatioF();
    // The 14 pixel icon sits 2 pixels inside its 18 pixel frame and is centred on the row's full
    // height, also when the title wraps.
    const QPoint iconAt(content.left() + (kIconFrame - kIconSize) / 2,
                        content.top() + (content.height() - kIconSize) / 2);
    if (m_selected) {
        // The accent gradient painted through the icon's shape.
        QPixmap mask = Theme::symbol(symbol, Qt::black, kIconSize, ratio);
        QPixmap tinted(mask.size());
        tinted.setDevicePixelRatio(ratio);
        // A new pixmap starts with undefined content, so it is cleared before anything is drawn on
        // it.
        tinted.fill(Qt::transparent);
        QPainter tint(&tinted);
        tint.fillRect(QRectF(0, 0, kIconSize, kIconSize), Theme::accent(QRectF(0, 0, kIconSize, kIconSize)));
        // Keeps the gradient only where the mask is opaque; the mask's black never shows, as just
        // its alpha counts.
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawPixmap(0, 0, mask);
        // Painting on the pixmap has to end before the pixmap itself is drawn.
        tint.end();
        painter.drawPixmap(iconAt, tinted);
    } else {
        painter.drawPixmap(iconAt, Theme::symbol(symbol, Theme::textSecondary(), kIconSize, ratio));
    }

    painter.setFont(titleFont());
    painter.setPen(m_selected ? Theme::navy() : Theme::textSecondary());
    const QRect textRect = content.adjusted(kIconFrame + kSpacing, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

void SidebarItem::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
