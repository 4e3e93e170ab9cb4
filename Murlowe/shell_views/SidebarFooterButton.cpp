/*
 * Draws the account button by hand: a background, a hairline along the top and two elided lines of
 * text, next to an avatar that is a child widget. setUser, setSelected and the hover events store
 * state and ask for a repaint; paintEvent reads that state and takes its fill from
 * backgroundColor().
 */
#include "Murlowe/shell_views/SidebarFooterButton.h"

#include "Murlowe/account/User.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/AvatarView.h"
#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"

#include <QPainter>

namespace {
constexpr int kPadding = 12;
constexpr int kAvatarSize = 30;
constexpr int kRingInset = 6;
} // namespace

SidebarFooterButton::SidebarFooterButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 30 for the avatar and 12 above and below make 54. sizeHint() in the header repeats that
    // number, so the two have to change together.
    setFixedHeight(kAvatarSize + 2 * kPadding);
    m_avatar = new AvatarView(QString(), kAvatarSize, this);
    // Presses over the avatar go to the button, not to the child widget.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->move(kPadding, kPadding);
    // The button fills the window's bottom corner, so the ring goes just inside its edges, where
    // the window does not cut it.
    KeyboardFocus::setRingShape(*this, 8, kRingInset);
    retranslate();
}

void SidebarFooterButton::setUser(const User& user)
{
    m_avatar->setInitials(user.initials());
    m_name = user.headerTitle();
    m_email = user.email;
    // Name and e-mail are painted and never set as the button's text, so assistive tools get the
    // name from here.
    setAccessibleName(m_name);
    update();
}

void SidebarFooterButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor SidebarFooterButton::backgroundColor() const
{
    if (m_selected) {
        QColor selected = Theme::brandBlue();
        // The low alpha lets what the parent painted show through the tint.
        selected.setAlphaF(0.06);
        return selected;
    }
    if (m_hovering) {
        QColor hover = Theme::hairline();
        hover.setAlphaF(0.5);
        return hover;
    }
    return Theme::windowBackground();
}

void SidebarFooterButton::retranslate()
{
    setToolTip(L(QStringLiteral("sidebar.account")));
}

void SidebarFooterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    // Comes after the fill, which would otherwise cover it.
    painter.fillRect(QRect(0, 0, width(), 1), Theme::hairline());

    const int left = kPadding + kAvatarSize + 10;
    // At a width of 200 the text starts at 52, which leaves 200 - 52 - 12 = 136 pixels before it
    // is elided.
    const int textWidth = width() - left - kPadding;
    QFont nameFont = font();
    nameFont.setPixelSize(11);
    nameFont.setWeight(QFont::DemiBold);
    QFont mailFont = font();
    mailFont.setPixelSize(10);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics mailMetrics(mailFont);
    // Centres both lines as one block with a pixel between them: line heights of 14 and 12 give
    // (54 - 27) / 2 = 13.
    const int top = (height() - nameMetrics.height() - 1 - mailMetrics.height()) / 2;
    painter.setFont(nameFont);
    painter.setPen(Theme::navy());
    painter.drawText(QRect(left, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     DrawnText::elided(*this, nameMetrics, m_name, Qt::ElideRight, textWidth));
    painter.setFont(mailFont);
    painter.setPen(Theme::textSecondary());
    painter.drawText(QRect(left, top + nameMetrics.height() + 1, textWidth, mailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     DrawnText::elided(*this, mailMetrics, m_email, Qt::ElideRight, textWidth));
}

void SidebarFooterButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarFooterButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
