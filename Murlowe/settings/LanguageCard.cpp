/*
 * Places an icon above a title on a selectable card. The icon follows from the language, while the
 * title comes from the caller, at construction and again through setTitle; nothing here looks up a
 * translation.
 */
#include "Murlowe/settings/LanguageCard.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QLabel>
#include <QVBoxLayout>

LanguageCard::LanguageCard(AppLanguage language, const QString& title, QWidget* parent)
    : SelectableCard(parent), m_language(language)
{
    body()->setSpacing(8);
    body()->addWidget(new CardSymbol(icon(language), 13, *this, this), 0, Qt::AlignLeft);
    m_title = Widgets::label(title, 13, QFont::Bold, Theme::navy(), this);
    body()->addWidget(m_title);
}

QString LanguageCard::icon(AppLanguage language)
{
    return language == AppLanguage::System ? QStringLiteral("gear")
                                           : QStringLiteral("character.book.closed.fill");
}

QString LanguageCard::titleText() const
{
    return m_title->text();
}

void LanguageCard::setTitle(const QString& title)
{
    m_title->setText(title);
    // The accessible name is renewed with the label, so screen readers follow the change.
    setAccessibleName(m_title->text());
}
