/*
 * Shows a long list while keeping widgets only for entries near the visible part and for cards
 * being edited. New entries, resizing, scrolling and a card's height change all lead to
 * layoutCards(), which places cards from m_tops and m_heights, both indexed like m_entries.
 * m_cards and m_measures are keyed by entry id instead, so they survive reordering. Keyboard
 * movement scrolls first, so that the card to be focused exists.
 */
#include "Murlowe/screens/HistoryList.h"

#include "Murlowe/screens/EntryCard.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <algorithm>

namespace {

// Cards this far beyond the visible part are made ahead, so scrolling shows no gap.
constexpr int kOverscan = 400;

} // namespace

HistoryList::HistoryList(CardFactory factory, QWidget* parent)
    : QAbstractScrollArea(parent), m_factory(std::move(factory))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops at the cards, never at the list around them.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // A card the keyboard reaches comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application, so focus outside the viewport is ignored. A
        // focus change caused by a running layout must not scroll in the middle of it.
        if (m_layingOut || !now || !viewport()->isAncestorOf(now))
            return;
        if (const int index = indexOfCardHolding(now); index >= 0)
            bringIntoView(index);
    });
}

// Cards are matched by id, so one whose entry remains keeps its widget and its draft wherever the
// entry moves.
void HistoryList::setEntries(QList<HistoryEntry> entries)
{
    m_entries = std::move(entries);
    QSet<QUuid> present;
    present.reserve(m_entries.size());
    for (const HistoryEntry& entry : m_entries)
        present.insert(entry.id);
    // keys() returns a copy, so dropCard() may remove from the map inside the loop.
    for (const QUuid& id : m_cards.keys())
        if (!present.contains(id))
            dropCard(id);
    for (const HistoryEntry& entry : m_entries)
        if (EntryCard* card = m_cards.value(entry.id))
            card->setEntry(entry);
    layoutCards();
}

// Cards being edited are dropped too, along with their drafts.
void HistoryList::rebuildCards()
{
    for (const QUuid& id : m_cards.keys())
        dropCard(id);
    layoutCards();
}

void HistoryList::dropCard(const QUuid& id)
{
    // take() makes later lookups miss the card at once, though the widget lives until the event
    // loop deletes it.
    if (EntryCard* card = m_cards.take(id)) {
        card->hide();
        card->deleteLater(); // it may be the sender of the click that removed its entry
    }
}

int HistoryList::contentHeight() const
{
    return m_tops.isEmpty() ? 0 : m_tops.last();
}

void HistoryList::layoutNow()
{
    layoutCards();
}

void HistoryList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutCards();
}

void HistoryList::scrollContentsBy(int, int)
{
    // The offsets are not needed: positions are worked out again from the scroll bar's value.
    layoutCards();
}

// A made card reports its own height. For the rest an estimate is cached until the width or the
// text changes.
int HistoryList::heightOf(int index, int width)
{
    const HistoryEntry& entry = m_entries[index];
    if (EntryCard* card = m_cards.value(entry.id))
        return card->heightAt(width);
    Measure& measure = m_measures[entry.id];
    if (measure.width != width || measure.text != entry.text) {
        measure.text = entry.text;
        measure.width = width;
        measure.height = EntryCard::estimatedHeight(entry.text, width);
    }
    return measure.height;
}

void HistoryList::layoutCards()
{
    // setRange() below can change the scroll value, which leads back here through
    // scrollContentsBy(); the flag stops that nested call.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();

    // Tops of every card, then the total; a made card's own height replaces the measured one.
    const auto measureAll = [&] {
        // One element more than there are entries, for the total. Heights 100 and 60 give tops 0
        // and 100 + kSpacing, and a total of 160 + kSpacing + kBottomSpace.
        m_tops.resize(m_entries.size() + 1);
        m_heights.resize(m_entries.size());
        int top = 0;
        for (int i = 0; i < m_entries.size(); ++i) {
            m_tops[i] = top;
            m_heights[i] = heightOf(i, width);
            top += m_heights[i] + kSpacing;
        }
        m_tops[m_entries.size()] = m_entries.isEmpty() ? 0 : top - kSpacing + kBottomSpace;
        verticalScrollBar()->setPageStep(viewHeight);
        verticalScrollBar()->setRange(0, std::max(0, m_tops.last() - viewHeight));
    };
    measureAll();

    // Made cards can differ from their measure; two passes settle them.
    for (int pass = 0; pass < 2; ++pass) {
        const int scroll = verticalScrollBar()->value();
        const int from = scroll - kOverscan;
        const int to = scroll + viewHeight + kOverscan;
        // Finds the first card starting after `from`; the loop begins one earlier, as that card
        // may reach into the range. At scroll 1000 `from` is 600, so tops 0, 300 and 650 give
        // first = 2 and a start at card 1.
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, from) - m_tops.cbegin();
        QSet<QUuid> wanted;
        bool changed = false;
        for (qsizetype i = std::max<qsizetype>(0, first - 1); i < m_entries.size() && m_tops[i] < to; ++i) {
            const HistoryEntry& entry = m_entries[i];
            wanted.insert(entry.id);
            if (m_cards.contains(entry.id))
                continue;
            EntryCard* card = m_factory(entry, viewport());
            m_cards.insert(entry.id, card);
            connect(card, &EntryCard::heightChanged, this, &HistoryList::layoutCards);
            // A card that matches its estimate moves nothing below it, so only a difference calls
            // for measuring again.
            changed = changed || card->heightAt(width) != m_measures.value(entry.id).height;
        }
        // A card being edited stays alive however far it is scrolled away, since dropping it would
        // lose the draft.
        for (const QUuid& id : m_cards.keys())
            if (!wanted.contains(id) && !m_cards[id]->isEditing())
                dropCard(id);
        if (!changed)
            break;
        measureAll();
    }

    // Read again, because a shorter total may have pulled the scroll value back.
    const int scroll = verticalScrollBar()->value();
    for (int i = 0; i < m_entries.size(); ++i) {
        EntryCard* card = m_cards.value(m_entries[i].id);
        if (!card)
            continue;
        card->setGeometry(0, m_tops[i] - scroll, width, m_heights[i]);
        card->show();
    }
    m_layingOut = false;
}

int HistoryList::indexOfCardHolding(const QWidget* widget) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        const EntryCard* card = m_cards.value(m_entries[i].id);
        if (card && (card == widget || card->isAncestorOf(widget)))
            return i;
    }
    return -1;
}

EntryCard* HistoryList::bringIntoView(int index)
{
    layoutCards();
    const int top = m_tops[index];
    const int bottom = top + m_heights[index];
    QScrollBar* bar = verticalScrollBar();
    // Scrolls no further than needed. In a view 500 high, a card from 1000 to 1200 scrolls to 700;
    // one from 1000 to 1700 scrolls to 1000, so a card taller than the view shows its beginning.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(std::min(top, bottom - viewport()->height()));
    layoutCards();
    return m_cards.value(m_entries[index].id);
}

// Qt passes Tab up from the focused child to its parents, so the list decides here. Its own chain
// could not reach a neighbour that has no widget yet.
bool HistoryList::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    const int index = indexOfCardHolding(focused);
    if (index < 0)
        return QAbstractScrollArea::focusNextPrevChild(next);
    const QList<QWidget*> order = m_cards.value(m_entries[index].id)->focusOrder();
    const qsizetype at = order.indexOf(focused);
    const qsizetype step = next ? 1 : -1;
    if (at >= 0 && at + step >= 0 && at + step < order.size()) {
        order[at + step]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Before the first card and after the last one, focus leaves the list in the usual way.
    const int neighbour = index + int(step);
    if (neighbour < 0 || neighbour >= m_entries.size())
        return QAbstractScrollArea::focusNextPrevChild(next);
    EntryCard* card = bringIntoView(neighbour);
    if (!card)
        return QAbstractScrollArea::focusNextPrevChild(next);
    // Backwards, the last of the card's stops: its actions show once the card holds the focus.
    card->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (!next)
        card->focusOrder().constLast()->setFocus(Qt::BacktabFocusReason);
    return true;
}
