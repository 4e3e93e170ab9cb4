/*
 * Builds the shared parts of the onboarding pages: the outer column, centred wrapped text, a title
 * with its subtitle, and the wide button at the end. The first three are free functions that
 * create widgets under a page and hand them back for the caller to fill. The button paints itself
 * and takes its size from its text and font.
 */
#include "Murlowe/onboarding/OnboardingWidgets.h"

#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace OnboardingWidgets {

QVBoxLayout* pageColumn(QWidget* page)
{
    page->setFixedWidth(kPageWidth);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(22);
    return column;
}

WrappedLabel* centredText(int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent,
                          int maxWidth)
{
    // Zero or a negative width falls back to the content width of 416, and a larger one is cut to
    // it: 300 stays 300, 500 becomes 416.
    const int width = maxWidth > 0 ? std::min(maxWidth, kContentWidth) : kContentWidth;
    return new WrappedLabel(width, pixelSize, weight, color, Qt::AlignCenter, parent);
}

Header addHeader(QWidget* page, QVBoxLayout* column, int subtitleMaxWidth)
{
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    // The title starts with no text; both labels are returned so the page can set their texts and
    // set them again when the language changes.
    Header result{Widgets::label({}, 22, QFont::Bold, Theme::navy(), page),
                  centredText(12, QFont::Normal, Theme::textSecondary(), page, subtitleMaxWidth)};
    header->addWidget(result.title, 0, Qt::AlignHCenter);
    header->addWidget(result.subtitle, 0, Qt::AlignHCenter);
    column->addLayout(header);
    return result;
}

} // namespace OnboardingWidgets

namespace {
constexpr int kVerticalPadding = 13;
constexpr int kCornerRadius = 12;
} // namespace

MainButton::MainButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(Widgets::pixelFont(14, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    KeyboardFocus::markDefault(*this);
    KeyboardFocus::setRingShape(*this, kCornerRadius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MainButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The same 13 pixels go on all four sides, so a text 100 wide and 17 high asks for 126 by 43.
    // The expanding size policy then lets the layout widen it.
    return {metrics.horizontalAdvance(text()) + 2 * kVerticalPadding,
            metrics.height() + 2 * kVerticalPadding};
}

QSize MainButton::minimumSizeHint() const
{
    // The minimum equals the hint, so a layout does not shrink the button below its text.
    return sizeHint();
}

void MainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    if (isEnabled())
        painter.fillPath(path, Theme::accent(shape));
    else
        painter.fillPath(path, Theme::hairline());
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
