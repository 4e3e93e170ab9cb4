/*
 * Keeps the confirmation message on one line by fitting it to the label's width at the start and
 * again on each resize, while the tooltip holds the whole text. A click on the button goes to the
 * callback given at construction.
 */
#include "Murlowe/screens/EmailConfirmationBanner.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

EmailConfirmationBanner::EmailConfirmationBanner(QString email, std::function<void()> onResend,
                                                 QWidget* parent)
    : BannerFrame(QStringLiteral("envelope.badge.fill"), parent), m_email(std::move(email)),
      m_onResend(std::move(onResend))
{
    // The label's text must not count as a width it needs: the banner could then not become
    // narrower than the message.
    message()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message()->setToolTip(fullMessage());
    button()->setText(L(QStringLiteral("email_confirmation.resend")));
    button()->setFlat(true);
    button()->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                           "padding: 6px 4px; }")
                                .arg(colorFromHex(0xCA8A04).name()));
    connect(button(), &QPushButton::clicked, this, [this] {
        // The callback may be empty; the click then does nothing.
        if (m_onResend)
            m_onResend();
    });
    elide();
}

QString EmailConfirmationBanner::fullMessage() const
{
    return L(QStringLiteral("email_confirmation.banner"), m_email);
}

void EmailConfirmationBanner::resizeEvent(QResizeEvent* event)
{
    BannerFrame::resizeEvent(event);
    elide();
}

void EmailConfirmationBanner::elide()
{
    // Always cut from the full message and not from the text shown, so a wider banner brings the
    // letters back.
    const int width = std::max(0, message()->width());
    message()->setText(
        DrawnText::elided(*message(), message()->fontMetrics(), fullMessage(), Qt::ElideMiddle, width));
}
