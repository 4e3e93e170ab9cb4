/*
 * Lays out a symbol and a title label once, then fills the label from the stored key, first in the
 * constructor and later through the retranslate() handed to followLanguage().
 */
#include "Murlowe/settings/SectionHeader.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>

SectionHeader::SectionHeader(QString titleKey, const QString& icon, QWidget* parent)
    : QWidget(parent), m_titleKey(std::move(titleKey))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(Widgets::symbolLabel(icon, Theme::brandBlue(), 11, this), 0, Qt::AlignVCenter);
    // The label starts empty and gets its text from retranslate() at the end of the constructor,
    // so it must exist before that call.
    m_title = Widgets::label(QString(), 11, QFont::Bold, Theme::textSecondary(), this);
    QFont font = m_title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title->setFont(font);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    followLanguage(this, &SectionHeader::retranslate);
    retranslate();
}

QString SectionHeader::titleText() const
{
    return m_title->text();
}

void SectionHeader::retranslate()
{
    // Unicode case mapping, the same in every locale.
    m_title->setText(L(m_titleKey).toUpper());
}
