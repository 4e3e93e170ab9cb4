/*
 * Paints the dot by hand in a margin kept free beside the label; setActive stores the state that
 * paintEvent reads.
 */
#include "Murlowe/shell_views/DictationStatusRow.h"

#include "Murlowe/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

DictationStatusRow::DictationStatusRow(int dotSize, int spacing, QWidget* parent)
    : QWidget(parent), m_dotSize(dotSize)
{
    auto* row = new QHBoxLayout(this);
    // Keeps the dot's place: size 6 and spacing 5 start the text at x = 11.
    row->setContentsMargins(dotSize + spacing, 0, 0, 0);
    row->setSpacing(0);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    QFont font = m_label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    row->addWidget(m_label);
}

void DictationStatusRow::setActive(bool active, const QString& text)
{
    m_active = active;
    m_label->setText(text);
    const QColor color = active ? Theme::brandBlue() : Theme::textSecondary();
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    // The dot belongs to this widget, not the label, so it needs its own repaint.
    update();
}

QString DictationStatusRow::text() const
{
    return m_label->text();
}

void DictationStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFromHex(m_active ? 0x22C55E : 0x94A3B8));
    // Centred by height: a 6 pixel dot in a 15 pixel row starts at 4.5.
    painter.drawEllipse(QRectF(0, (height() - m_dotSize) / 2.0, m_dotSize, m_dotSize));
}
