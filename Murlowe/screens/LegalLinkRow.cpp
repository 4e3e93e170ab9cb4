#include "Murlowe/screens/LegalLinkRow.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QPainter>

namespace {

constexpr int kHorizontalPadding = 14;
constexpr int kVerticalPadding = 12;
constexpr int kArrow = 10;

} // namespace

LegalLinkRow::LegalLinkRow(QString title, std::function<void()> action, QWidget* parent)
    : HoverRow(std::move(action), parent), m_title(std::move(title))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Widgets::pixelFont(13));
    setAccessibleName(m_title);
}

QSize LegalLinkRow::sizeHint() const
{
    return {320, 2 * kVerticalPadding + fontMetrics().height()};
}

void LegalLinkRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isHovering()) {
        QColor shade = Theme::hairline();
        shade.setAlphaF(0.4);
        painter.fillRect(rect(), shade);
    }
    const int arrowLeft = width() - kHorizontalPadding - kArrow;
    painter.setFont(font());
    painter.setPen(Theme::navy());
    painter.drawText(QRect(kHorizontalPadding, 0, arrowLeft - 10 - kHorizontalPadding, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_title);
    QColor arrow = Theme::textSecondary();
    arrow.setAlphaF(isHovering() ? 1.0 : 0.5);
    painter.drawPixmap(QRect(arrowLeft, (height() - kArrow) / 2, kArrow, kArrow),
                       Theme::symbol(QStringLiteral("arrow.up.right"), arrow, kArrow, devicePixelRatioF()));
}
