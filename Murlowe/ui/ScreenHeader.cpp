/*
 * Builds a column whose first row holds two empty labels; the accessors let the owner fill them
 * and add more.
 */
#include "Murlowe/ui/ScreenHeader.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ScreenHeader::ScreenHeader(const QString& countName, QWidget* parent) : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    m_titleRow = new QHBoxLayout();
    m_title = Widgets::label(QString(), 18, QFont::Bold, Theme::navy(), this);
    m_titleRow->addWidget(m_title);
    // The stretch takes the spare width and so keeps the count at the right.
    m_titleRow->addStretch(1);
    m_count = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), this);
    m_count->setObjectName(countName);
    m_titleRow->addWidget(m_count);
    m_rows->addLayout(m_titleRow);
}
