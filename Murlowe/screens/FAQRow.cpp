/*
 * Lays out one accordion row entirely in its constructor: a clickable header with the question and
 * a chevron, then the answer below it. Nothing here changes a row afterwards, so opening or
 * closing means building another row with the other isExpanded value, as HelpView::toggleFAQ()
 * does.
 */
#include "Murlowe/screens/FAQRow.h"

#include "Murlowe/ui/HoverRow.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTransform>
#include <QVBoxLayout>

using namespace Widgets;

FAQRow::FAQRow(const QString& question, const QString& answer, bool isExpanded, std::function<void()> toggle,
               QWidget* parent)
    : RoundedPanel(10, Theme::cardBackground(), Theme::hairline(), parent), m_expanded(isExpanded)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The whole padded header is the button, the gap between text and chevron included.
    m_header = new HoverRow(std::move(toggle), this);
    m_header->setAccessibleName(question);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    QLabel* questionLabel = label(question, 13, QFont::DemiBold, Theme::navy(), m_header);
    questionLabel->setWordWrap(true);
    row->addWidget(questionLabel, 1);
    row->addSpacing(8);
    auto* chevron = new QLabel(m_header);
    const QPixmap down =
        Theme::symbol(QStringLiteral("chevron.down"), Theme::textSecondary(), 10, devicePixelRatioF());
    // One downward symbol serves both states, because half a turn makes it point up.
    chevron->setPixmap(isExpanded ? down.transformed(QTransform().rotate(180)) : down);
    chevron->setFixedSize(10, 10);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    // A closed row leaves m_answer null, so callers of answerLabel() must check for that.
    if (isExpanded) {
        m_answer = label(answer, 12, QFont::Normal, Theme::textSecondary(), this);
        m_answer->setWordWrap(true);
        // No top margin, as the header's bottom margin of 12 already separates the texts.
        m_answer->setContentsMargins(14, 0, 14, 12);
        column->addWidget(m_answer);
    }
}
