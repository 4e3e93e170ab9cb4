/*
 * Paints a fixed-size disc with initials over it; the font is worked out once from the diameter,
 * so painting only draws.
 */
#include "Murlowe/account_screens/AvatarView.h"

#include "Murlowe/base/Theme.h"
#include "Murlowe/glossary/GlossaryWidgets.h"

#include <QPainter>

namespace {
constexpr double kInitialsScale = 0.38;
}

AvatarView::AvatarView(QString initials, int size, QWidget* parent)
    : QWidget(parent), m_initials(std::move(initials))
{
    setFixedSize(size, size);
    // A size of 40 gives int(15.2), so 15 pixels. The lower bound of 1 keeps a tiny avatar from
    // asking for a zero pixel size, which QFont does not accept.
    setFont(GlossaryWidgets::pixelFont(std::max(1, int(size * kInitialsScale)), QFont::Bold));
}

void AvatarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent(disc));
    painter.drawEllipse(disc);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_initials);
}
