/*
 * Confirms that a reset mail was asked for: the constructor paints the badge and lays out empty
 * labels and the back button, and refresh() adds the wording. The recipient is read from
 * AuthView's reset stage at each refresh, so refresh() has to run after a request for the right
 * address to appear.
 */
#include "Murlowe/account_screens/ResetSentView.h"

#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/account_screens/AuthWidgets.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kBadgeSize = 64;
constexpr int kBadgeSymbol = 26;

// The soft accent disc with the envelope on it.
QPixmap badge(qreal ratio)
{
    // The buffer is sized in device pixels while painting stays in 64-unit coordinates: at ratio
    // 1.5 it is 96 by 96 pixels, and the disc still spans 0 to 64.
    QPixmap pixmap(QSize(kBadgeSize, kBadgeSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, kBadgeSize, kBadgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accentSoft(disc));
    painter.drawEllipse(disc);
    // Centred on the disc: 32 - 13 = 19, so the symbol covers 19 to 45 both ways.
    const QRectF symbol(disc.center() - QPointF(kBadgeSymbol / 2.0, kBadgeSymbol / 2.0),
                        QSizeF(kBadgeSymbol, kBadgeSymbol));
    painter.drawPixmap(symbol.toRect(), Theme::symbol(QStringLiteral("envelope.badge.fill"),
                                                      Theme::brandBlue(), kBadgeSymbol, ratio));
    return pixmap;
}

} // namespace

ResetSentView::ResetSentView(AuthView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 4, 0, 0);
    stack->setSpacing(14);
    auto* icon = new QLabel(this);
    // Painted once, at the pixel ratio the widget has while it is built.
    icon->setPixmap(badge(devicePixelRatioF()));
    icon->setFixedSize(kBadgeSize, kBadgeSize);
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    stack->addLayout(AuthWidgets::heading(17, 6, this, m_title, m_subtitle));
    m_back = new AuthButton(QString(), AuthButton::Style::Accent, 12,
                            AuthButton::symbol(QStringLiteral("arrow.uturn.left")), this);
    connect(m_back, &AuthButton::clicked, this, [this] { m_view.backToSignIn(); });
    stack->addWidget(m_back);
}

void ResetSentView::refresh()
{
    m_title->setText(L(QStringLiteral("auth.reset.sent.title")));
    m_subtitle->setText(L(QStringLiteral("auth.reset.sent.subtitle"), m_view.resetStage().recipient));
    m_back->setText(L(QStringLiteral("auth.reset.back_to_login")));
}
