/*
 * Draws one glossary term as a card with its name, a caption about its variants, a delete button
 * and a chevron. The row works on its own copy of the entry and reports clicks through the two
 * callbacks it was given. Hovering drives both the button's visibility and the border colour, so
 * hoverChanged() has to show or hide the one and repaint for the other.
 */
#include "Murlowe/glossary_views/EntryRow.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UserStats.h"
#include "Murlowe/ui/SymbolButton.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Widgets;

EntryRow::EntryRow(GlossaryEntry entry, std::function<void()> onTap, std::function<void()> onDelete,
                   QWidget* parent)
    : HoverRow(std::move(onTap), parent), m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("glossary.row"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    QLabel* icon = symbolLabel(QStringLiteral("character.book.closed"), Theme::brandBlue(), 13, this);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    QLabel* term = label(m_entry.term, 13, QFont::DemiBold, Theme::navy(), this);
    setAccessibleName(m_entry.term);
    // Without this, QLabel guesses the format and a term that contains markup would be rendered as
    // rich text.
    term->setTextFormat(Qt::PlainText);
    column->addWidget(term);
    QColor captionColor = Theme::textSecondary();
    if (m_entry.variants.isEmpty())
        captionColor.setAlphaF(0.7);
    column->addWidget(label(caption(m_entry), 10, QFont::Normal, captionColor, this));
    row->addLayout(column, 1);

    m_delete = new SymbolButton(QStringLiteral("trash"), Theme::textSecondary(), 13, this);
    m_delete->setObjectName(QStringLiteral("glossary.row.delete"));
    m_delete->setToolTip(L(QStringLiteral("glossary.action.delete")));
    m_delete->hide();
    connect(m_delete, &SymbolButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
    row->addWidget(m_delete);

    QColor chevron = Theme::textSecondary();
    chevron.setAlphaF(0.5);
    row->addWidget(symbolLabel(QStringLiteral("chevron.right"), chevron, 11, this));

    // Labels must let the mouse through so that a press on the text or an icon reaches the row
    // itself. The loop runs last because it only finds labels that already exist, the chevron
    // included.
    for (QLabel* child : findChildren<QLabel*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString EntryRow::caption(const GlossaryEntry& entry)
{
    const auto count = int(entry.variants.size());
    if (count == 0)
        return L(QStringLiteral("glossary.row.no_variants"));
    return L(QStringLiteral("glossary.row.variants_count"), count,
             UserStats::plural(count, QStringLiteral("glossary.row.variant")));
}

void EntryRow::hoverChanged()
{
    m_delete->setVisible(isHovering());
    update();
}

QSize EntryRow::sizeHint() const
{
    // The vertical policy is Fixed, so the height the layout asks for here is the height the row
    // gets.
    return layout()->sizeHint();
}

void EntryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = Theme::hairline();
    if (isHovering()) {
        border = Theme::brandBlue();
        border.setAlphaF(0.4);
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(Theme::cardBackground());
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke inside
    // the widget: a width of 300 is outlined from 0.5 to 299.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
