/*
 * Stacks a symbol, a line with figure and unit, and a caption on a rounded panel. The constructor
 * makes the three text labels empty, and setContent fills them together with strings that arrive
 * ready to show. The getters read the labels back, so no second copy of the texts has to be kept
 * in step.
 */
#include "Murlowe/screens/StatCard.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Widgets::symbolLabel;

StatCard::StatCard(const QString& icon, QWidget* parent)
    : RoundedPanel(12, Theme::cardBackground(), Theme::hairline(), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(symbolLabel(icon, Theme::brandBlue(), 14, this));
    auto* figure = new QHBoxLayout();
    figure->setSpacing(4);
    m_value = Widgets::label(QString(), 22, QFont::Bold, Theme::navy(), this);
    m_value->setObjectName(QStringLiteral("stat.value"));
    figure->addWidget(m_value, 0, Qt::AlignBottom);
    m_unit = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), this);
    figure->addWidget(m_unit, 0, Qt::AlignBottom);
    // The stretch takes the spare width, which keeps figure and unit together at the left.
    figure->addStretch(1);
    column->addLayout(figure);
    m_label = Widgets::label(QString(), 11, QFont::Medium, Theme::textSecondary(), this);
    column->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatCard::setContent(const QString& value, const QString& unit, const QString& label)
{
    m_value->setText(value);
    m_unit->setText(unit);
    m_label->setText(label);
}

QString StatCard::value() const
{
    return m_value->text();
}

QString StatCard::unit() const
{
    return m_unit->text();
}

QString StatCard::label() const
{
    return m_label->text();
}
