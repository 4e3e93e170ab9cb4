/*
 * Paints a password grade as a row of segments with its translated name to the right. setStrength
 * stores the grade and asks for a repaint when it has changed; paintEvent then derives everything
 * from that one field through the static helpers filledSegments, color and label, so count, colour
 * and word agree.
 */
#include "Murlowe/account_screens/PasswordStrengthBar.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSegments = 3;
constexpr int kSegmentGap = 3;
constexpr int kSegmentHeight = 4;
constexpr int kLabelGap = 6;
constexpr int kLabelMinWidth = 50;
constexpr double kEmptySegmentOpacity = 0.6;
} // namespace

PasswordStrengthBar::PasswordStrengthBar(QWidget* parent) : QWidget(parent)
{
    setFont(Widgets::pixelFont(10, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PasswordStrengthBar::setStrength(PasswordStrength strength)
{
    if (m_strength == strength)
        return;
    m_strength = strength;
    update();
}

int PasswordStrengthBar::filledSegments(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::None:
        return 0;
    case PasswordStrength::Weak:
        return 1;
    case PasswordStrength::Medium:
        return 2;
    case PasswordStrength::Strong:
        return 3;
    }
    return 0;
}

QColor PasswordStrengthBar::color(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::None:
        // None shares the neutral hairline colour with the fallback; paintEvent does not ask for
        // it, as nothing is filled then and the label is empty.
        break;
    case PasswordStrength::Weak:
        return QColor::fromRgbF(0.85f, 0.27f, 0.27f);
    case PasswordStrength::Medium:
        return QColor::fromRgbF(0.93f, 0.65f, 0.13f);
    case PasswordStrength::Strong:
        return QColor::fromRgbF(0.30f, 0.69f, 0.31f);
    }
    return Theme::hairline();
}

QString PasswordStrengthBar::label(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::None:
        break;
    case PasswordStrength::Weak:
        return L(QStringLiteral("auth.password.strength.weak"));
    case PasswordStrength::Medium:
        return L(QStringLiteral("auth.password.strength.medium"));
    case PasswordStrength::Strong:
        return L(QStringLiteral("auth.password.strength.strong"));
    }
    return {};
}

QSize PasswordStrengthBar::sizeHint() const
{
    // The height is binding, since the vertical policy is Fixed; 200 is just a preferred width
    // that the layout may change.
    return {200, std::max(kSegmentHeight, QFontMetrics(font()).height())};
}

void PasswordStrengthBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = label(m_strength);
    const QFontMetrics metrics(font());
    // A translated word wider than 50 widens the slot and takes the room from the segments.
    const int labelWidth = std::max(kLabelMinWidth, metrics.horizontalAdvance(text));
    const qreal barsWidth = width() - kLabelGap - labelWidth;
    // At width 200 with a label slot of 50, barsWidth is 200 - 6 - 50 = 144 and each segment (144
    // - 6) / 3 = 46, so they start at 0, 49 and 98 and the text at 150.
    const qreal segmentWidth = (barsWidth - (kSegments - 1) * kSegmentGap) / kSegments;
    const qreal top = (height() - kSegmentHeight) / 2.0;
    QColor empty = Theme::hairline();
    empty.setAlphaF(float(kEmptySegmentOpacity));
    for (int i = 0; i < kSegments; ++i) {
        QPainterPath segment;
        segment.addRoundedRect(QRectF(i * (segmentWidth + kSegmentGap), top, segmentWidth, kSegmentHeight), 2,
                               2);
        // Medium fills 2, so segments 0 and 1 take its colour and segment 2 the faded hairline.
        painter.fillPath(segment, i < filledSegments(m_strength) ? color(m_strength) : empty);
    }
    if (!text.isEmpty()) {
        painter.setPen(color(m_strength));
        painter.drawText(QRectF(barsWidth + kLabelGap, 0, labelWidth, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}
