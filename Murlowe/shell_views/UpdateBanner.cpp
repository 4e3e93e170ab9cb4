/*
 * Draws the banner by hand: a rounded gradient, an icon, a one-line title and a wrapped action
 * text below it. Setting the version or the language goes through retranslate(), which renews the
 * texts held by the widget and asks for a new layout and paint. sizeHint() and paintEvent()
 * measure with the same fonts, paddings and gaps, so a change to one must be made in the other.
 */
#include "Murlowe/shell_views/UpdateBanner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 9;
constexpr int kIconSize = 15;

QFont sized(QFont font, int pixels, QFont::Weight weight)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}
} // namespace

UpdateBanner::UpdateBanner(QWidget* parent) : HoverRow({}, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    retranslate();
}

// An empty optional takes the version back out of the title.
void UpdateBanner::setVersion(std::optional<QString> version)
{
    m_version = std::move(version);
    retranslate();
}

QString UpdateBanner::title() const
{
    const QString available = L(QStringLiteral("sidebar.update.available"));
    return m_version ? available + QLatin1Char(' ') + *m_version : available;
}

// The tooltip and accessible name are stored copies of the title, so they must be set again
// whenever it changes. The action text is looked up at measuring and painting time and needs only
// the geometry update and repaint.
void UpdateBanner::retranslate()
{
    setToolTip(title());
    setAccessibleName(title());
    updateGeometry();
    update();
}

QSize UpdateBanner::sizeHint() const
{
    // The hint assumes a width of 180: less two paddings of 12, the icon's 15 and a gap of 8, the
    // text has 133 pixels to wrap in.
    const int textWidth = 180 - 2 * kPaddingX - kIconSize - 8;
    const QFontMetrics titleMetrics(sized(font(), 11, QFont::DemiBold));
    const QFontMetrics actionMetrics(sized(font(), 10, QFont::Medium));
    // The height of 1000 is only generous room to wrap in; the returned rectangle has the height
    // the lines really take.
    const int actionHeight = actionMetrics
                                 .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap,
                                               L(QStringLiteral("sidebar.update.action")))
                                 .height();
    return {180, titleMetrics.height() + 1 + actionHeight + 2 * kPaddingY};
}

void UpdateBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for everything painted afterwards, so on hover the background, icon and
    // texts fade together.
    painter.setOpacity(isHovering() ? 0.92 : 1.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, Theme::accent(QRectF(rect())));

    const QRect content = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    painter.drawPixmap(
        content.left(), content.top() + (content.height() - kIconSize) / 2,
        Theme::symbol(QStringLiteral("arrow.down.circle.fill"), Qt::white, kIconSize, devicePixelRatioF()));
    // Starts the texts 23 pixels in, past the icon and its gap, the same amount sizeHint() takes
    // off.
    const QRect texts = content.adjusted(kIconSize + 8, 0, 0, 0);
    const QFont titleFont = sized(font(), 11, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // The title never wraps: what does not fit is elided and noted on this widget, while the
    // tooltip still has the whole of it.
    painter.drawText(QRect(texts.left(), texts.top(), texts.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     DrawnText::elided(*this, titleMetrics, title(), Qt::ElideRight, texts.width()));
    QColor soft(Qt::white);
    soft.setAlphaF(0.85);
    painter.setPen(soft);
    painter.setFont(sized(font(), 10, QFont::Medium));
    // Begins one pixel below the title's line, the 1 counted in sizeHint().
    painter.drawText(texts.adjusted(0, titleMetrics.height() + 1, 0, 0), Qt::AlignLeft | Qt::TextWordWrap,
                     L(QStringLiteral("sidebar.update.action")));
}
