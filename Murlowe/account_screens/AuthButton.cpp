/*
 * Draws a sign-in button by hand: a rounded shape in one of three styles, with a leading mark and
 * a title centred together as one row. The mark is a callback that receives the painter, its
 * square and the foreground colour, so the button needs no knowledge of what it draws. The size
 * hints and paintEvent use the same insets and must change together.
 */
#include "Murlowe/account_screens/AuthButton.h"

#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHorizontalInset = 16;
constexpr int kVerticalInset = 15;
constexpr int kIconGap = 12;
constexpr qreal kCornerRadius = 12;
constexpr double kDisabledOpacity = 0.5;
} // namespace

AuthButton::AuthButton(const QString& title, Style style, int leadingSize, Leading leading, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_leadingSize(leadingSize), m_leading(std::move(leading))
{
    setText(title);
    setFont(Widgets::pixelFont(14, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

AuthButton::Leading AuthButton::symbol(const QString& name)
{
    // The name is captured by value because the callback runs at each paint, long after symbol has
    // returned.
    return [name](QPainter& painter, const QRectF& square, const QColor& foreground) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        painter.drawPixmap(square.toRect(), Theme::symbol(name, foreground, int(square.width()), ratio));
    };
}

QColor AuthButton::foreground() const
{
    return m_style == Style::Outlined ? Theme::navy() : QColor(Qt::white);
}

QSize AuthButton::sizeHint() const
{
    // With a mark of 18 and a text 100 wide and 17 high, the width is 18 + 12 + 100 + 32 = 162 and
    // the height 18 + 30 = 48.
    const QFontMetrics metrics(font());
    const int content = std::max(m_leadingSize, metrics.height());
    return {m_leadingSize + kIconGap + metrics.horizontalAdvance(text()) + 2 * kHorizontalInset,
            content + 2 * kVerticalInset};
}

QSize AuthButton::minimumSizeHint() const
{
    // The title is left out, so a layout may make the button narrower than its text; paintEvent
    // then shortens the title.
    return {m_leadingSize + 2 * kHorizontalInset, sizeHint().height()};
}

void AuthButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so that background, mark and title all fade alike.
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    switch (m_style) {
    case Style::FilledDark:
        painter.fillPath(path, Qt::black);
        break;
    case Style::Outlined:
        painter.fillPath(path, Theme::cardBackground());
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawPath(path);
        break;
    case Style::Accent:
        painter.fillPath(path, Theme::accent(shape));
        break;
    }
    // The press shade lies over the background but under the mark and title, which are drawn later
    // and keep their full colour.
    if (isDown()) {
        painter.fillPath(path, QColor(0, 0, 0, 20));
    }

    const QFontMetrics metrics(font());
    // At width 200 with a mark of 18 the title may take 200 - 32 - 18 - 12 = 138. If it needs 100,
    // the row is 130 wide and starts at 35.
    const int available = width() - 2 * kHorizontalInset - m_leadingSize - kIconGap;
    const QString title = DrawnText::elided(*this, metrics, text(), Qt::ElideRight, available);
    const int titleWidth = metrics.horizontalAdvance(title);
    const int rowWidth = m_leadingSize + kIconGap + titleWidth;
    const int left = (width() - rowWidth) / 2;
    const QRectF square(left, (height() - m_leadingSize) / 2.0, m_leadingSize, m_leadingSize);
    // Keeps whatever the callback paints inside the rounded shape. The mark's space is reserved
    // even when there is no callback.
    painter.setClipPath(path);
    if (m_leading)
        m_leading(painter, square, foreground());
    painter.setPen(foreground());
    painter.setFont(font());
    // A little slack on the right: the painter's text may round a pixel wider than the metrics say.
    const QRect titleRect(left + m_leadingSize + kIconGap, 0, titleWidth + kHorizontalInset, height());
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, title);
}
