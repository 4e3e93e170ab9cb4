/*
 * Holds one content widget in a padded layout and paints the card's background and border behind
 * it. The constructor sets up the layout before it calls setContent(), which relies on that layout
 * being there; card() is a shorthand for the constructor.
 */
#include "Murlowe/ui/CardFrame.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CardFrame::CardFrame(QWidget* content, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Theme::cardPadding, Theme::cardPadding, Theme::cardPadding,
                               Theme::cardPadding);
    layout->setSpacing(0);
    Theme::applyCardShadow(this);
    setContent(content);
}

// The card owns its content: a replaced widget is deleted, so callers must not keep using it. Null
// empties the card.
void CardFrame::setContent(QWidget* content)
{
    // Without this check, setting the same widget again would schedule the deletion of the very
    // content being kept.
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deferred, because the old content may be the one whose event led to this call.
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel border is centred on the card's edge, half inside it.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, Theme::cornerRadius, Theme::cornerRadius);
    painter.fillPath(path, Theme::cardBackground());
    painter.setPen(QPen(Theme::hairline(), 1));
    painter.drawPath(path);
}

CardFrame* card(QWidget* content, QWidget* parent)
{
    return new CardFrame(content, parent);
}
