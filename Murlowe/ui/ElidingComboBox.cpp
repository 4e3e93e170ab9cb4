/*
 * Paints the combo box in two steps, the frame and arrow first and then the label, so that the
 * label's text can be shortened in between. Each paint also brings the tooltip and the note of cut
 * texts up to date with the entry shown; the list's own entries are not altered.
 */
#include "Murlowe/ui/ElidingComboBox.h"

#include "Murlowe/ui/DrawnText.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {}

void ElidingComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);

    // With nothing chosen, the placeholder takes the entry's place and is cut and noted like one.
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const int room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    const QString whole = option.currentText;
    // Must run before m_shownText is overwritten, or the former entry's note would stay behind.
    if (whole != m_shownText) // the entry shown before is no longer cut
        DrawnText::noteCut(*this, m_shownText, false);
    m_shownText = whole;
    option.currentText = DrawnText::elided(*this, fontMetrics(), whole, Qt::ElideRight, room);
    const QString tip = option.currentText == whole ? QString() : whole;
    // Set only when it differs, so an ordinary repaint leaves the tooltip alone.
    if (toolTip() != tip)
        setToolTip(tip);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
