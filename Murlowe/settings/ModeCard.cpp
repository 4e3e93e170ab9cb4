/*
 * Builds a card from a recording mode, which decides its symbol, title and description. The labels
 * are made once, and retranslate refills them when the language changes.
 */
#include "Murlowe/settings/ModeCard.h"

#include "Murlowe/base/FollowLanguage.h"

#include <QLabel>
#include <tuple>

ModeCard::ModeCard(RecordingMode mode, QWidget* parent) : SelectableCard(parent), m_mode(mode)
{
    std::tie(m_title, m_subtitle) = addTitleAndDescription(systemImage(mode), 14, kSubtitleLines);
    followLanguage(this, &ModeCard::retranslate);
    // Fills the labels, which therefore must exist already.
    retranslate();
}

QString ModeCard::titleText() const
{
    return m_title->text();
}

QString ModeCard::subtitleText() const
{
    return m_subtitle->text();
}

void ModeCard::retranslate()
{
    m_title->setText(title(m_mode));
    setAccessibleName(m_title->text());
    m_subtitle->setText(subtitle(m_mode));
}
