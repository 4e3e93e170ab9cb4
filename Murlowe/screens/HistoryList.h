#pragma once

#include "Murlowe/base/HistoryEntry.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QUuid>
#include <functional>

class EntryCard;

// The history's cards in a scrolling column, made only for the entries in or near view, so a long
// history opens and filters without building a card per entry. A card not made yet takes a height
// estimated from its text (kept per entry), so the scroll range is close rather than exact until
// it comes into view. A card that is being edited stays alive while it is scrolled away.
class HistoryList : public QAbstractScrollArea {
    Q_OBJECT
public:
    using CardFactory = std::function<EntryCard*(const HistoryEntry& entry, QWidget* parent)>;

    explicit HistoryList(CardFactory factory, QWidget* parent = nullptr);

    static constexpr int kSpacing = 10;
    static constexpr int kBottomSpace = 18;

    void setEntries(QList<HistoryEntry> entries);
    const QList<HistoryEntry>& entries() const { return m_entries; }
    // Drops every card, so the next layout makes them anew (a change of language).
    void rebuildCards();

    EntryCard* cardFor(const QUuid& id) const { return m_cards.value(id); }
    int cardCount() const { return int(m_cards.size()); }
    int contentHeight() const;
    // Lays the cards out now instead of on the next turn of the event loop.
    void layoutNow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab walks the cards in the entries' order, making and scrolling to each as it comes, whatever
    // order the cards were made in.
    bool focusNextPrevChild(bool next) override;

private:
    struct Measure {
        QString text;
        int width = 0;
        int height = 0;
    };

    int heightOf(int index, int width);
    void layoutCards();
    void dropCard(const QUuid& id);
    int indexOfCardHolding(const QWidget* widget) const;
    // Scrolls so the card of entry `index` is in view, making it if needed.
    EntryCard* bringIntoView(int index);

    CardFactory m_factory;
    QList<HistoryEntry> m_entries;
    QList<int> m_tops; // one more than the entries: the last is the content's height
    QList<int> m_heights;
    QHash<QUuid, Measure> m_measures;
    QHash<QUuid, EntryCard*> m_cards;
    bool m_layingOut = false;
};
