/*
 * Makes one card for each recording mode in a row of equal shares and keeps their selected marks
 * in line with one mode. A click only emits chosen and leaves m_selection alone; the mark set here
 * moves when setSelection is called.
 */
#include "Murlowe/settings/ModeSelector.h"

#include "Murlowe/settings/ModeCard.h"

#include <QHBoxLayout>

ModeSelector::ModeSelector(RecordingMode selection, QWidget* parent) : QWidget(parent), m_selection(selection)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (RecordingMode mode : allCases<RecordingMode>()) {
        auto* card = new ModeCard(mode, this);
        card->setSelected(mode == selection);
        // The first selection is shown in its final look, without a transition.
        card->finishAnimation();
        connect(card, &QAbstractButton::clicked, this, [this, mode] { emit chosen(mode); });
        row->addWidget(card, 1);
        m_cards.append(card);
    }
}

void ModeSelector::setSelection(RecordingMode mode)
{
    m_selection = mode;
    for (ModeCard* card : m_cards)
        card->setSelected(card->mode() == mode);
}

void ModeSelector::finishAnimation()
{
    for (ModeCard* card : m_cards)
        card->finishAnimation();
}

ModeCard* ModeSelector::card(RecordingMode mode) const
{
    for (ModeCard* card : m_cards)
        if (card->mode() == mode)
            return card;
    // Callers get null for a mode without a card.
    return nullptr;
}
