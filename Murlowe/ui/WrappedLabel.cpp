/*
 * A word-wrapping label of fixed width that derives its height from the text, reporting the same
 * size as both its hint and its minimum.
 */
#include "Murlowe/ui/WrappedLabel.h"

#include "Murlowe/ui/Widgets.h"

WrappedLabel::WrappedLabel(int lineWidth, int pixelSize, QFont::Weight weight, const QColor& color,
                           Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent), m_lineWidth(lineWidth)
{
    setFont(Widgets::pixelFont(pixelSize, weight));
    setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    setWordWrap(true);
    setAlignment(alignment);
    setFixedWidth(lineWidth);
}

void WrappedLabel::setLineWidth(int lineWidth)
{
    if (lineWidth == m_lineWidth)
        return;
    // Stored before the width is applied, because sizeHint() computes from m_lineWidth.
    m_lineWidth = lineWidth;
    setFixedWidth(lineWidth);
    updateGeometry();
}

QSize WrappedLabel::sizeHint() const
{
    return {m_lineWidth, heightForWidth(m_lineWidth)};
}

QSize WrappedLabel::minimumSizeHint() const
{
    // An equal minimum keeps a tight layout from squeezing lines away.
    return sizeHint();
}
