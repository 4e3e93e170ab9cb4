/*
 * Lays out the parts of a banner in one row and leaves the message's text and the button's text
 * and action to be set through message() and button().
 */
#include "Murlowe/screens/BannerFrame.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

BannerFrame::BannerFrame(const QString& symbol, QWidget* parent)
    : RoundedPanel(10, colorFromHex(0xFEF3C7), colorFromHex(0xFDE68A), parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(Widgets::symbolLabel(symbol, colorFromHex(0xCA8A04), 14, this));
    m_message = Widgets::label(QString(), 12, QFont::Medium, Theme::navy(), this);
    // The stretch gives the spare width to the message, which keeps the button at the right edge.
    row->addWidget(m_message, 1);
    m_button = new QPushButton(this);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(Widgets::pixelFont(12, QFont::DemiBold));
    row->addWidget(m_button);
}
