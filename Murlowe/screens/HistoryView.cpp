/*
 * Shows the stored dictations under a search field and keeps the count, the empty state and the
 * list in step with the store. The constructor builds the widgets without their texts, connects
 * the signals and ends with retranslate(), which writes the texts and runs the first refresh().
 * Later a store signal or a typed query leads to refresh(), which filters all entries anew and
 * hands the result to the list. Deleting, editing and clearing only call into the services and
 * never touch the list, so the screen follows them through the store's entriesChanged signal.
 */
#include "Murlowe/screens/HistoryView.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/glossary/HistoryEditLearner.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/HistoryList.h"
#include "Murlowe/ui/RoundedPanel.h"
#include "Murlowe/ui/ScreenHeader.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Widgets;

// The header, the empty state and the list must all exist before the closing retranslate(),
// because it writes to each of them.
HistoryView::HistoryView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* column = new QVBoxLayout(this);
    // There is no margin at the bottom, so the list runs down to the view's lower edge.
    column->setContentsMargins(28, 28, 28, 0);
    column->setSpacing(14);
    column->addWidget(buildHeader());
    m_empty = buildEmptyState();
    // The empty state and the list take the same stretch, and refresh() shows exactly one of them,
    // so the one shown fills the space under the header.
    column->addWidget(m_empty, 1);

    // The list calls this whenever it needs a card, long after the constructor has returned, so it
    // captures the view and no locals. The callbacks lead back to remove() and saveEdit() with the
    // entry the card passes.
    const auto makeCard = [this](const HistoryEntry& entry, QWidget* cardParent) {
        EntryCard::Callbacks callbacks{
            [this](const HistoryEntry& shown) { remove(shown); },
            [this](const HistoryEntry& shown, const QString& text) { saveEdit(shown, text); }};
        return new EntryCard(entry, std::move(callbacks), m_services.clipboard, m_services.now, cardParent);
    };
    m_list = new HistoryList(makeCard, this);
    column->addWidget(m_list, 1);

    connect(&m_services.store, &DictationStore::entriesChanged, this, &HistoryView::refresh);
    connect(&m_services.settings, &AppSettings::saveHistoryChanged, this, &HistoryView::refreshNotice);
    followLanguage(this, &HistoryView::retranslate);
    retranslate();
}

QWidget* HistoryView::buildHeader()
{
    auto* header = new ScreenHeader(QStringLiteral("history.count"), this);
    QVBoxLayout* stack = header->rows();
    m_title = header->title();
    m_count = header->count();
    m_clearAll = new QPushButton(header);
    m_clearAll->setObjectName(QStringLiteral("history.clearAll"));
    m_clearAll->setFlat(true);
    m_clearAll->setCursor(Qt::PointingHandCursor);
    m_clearAll->setFont(pixelFont(11, QFont::Medium));
    m_clearAll->setIcon(
        QIcon(Theme::symbol(QStringLiteral("trash"), Theme::textSecondary(), 10, devicePixelRatioF())));
    m_clearAll->setIconSize(QSize(10, 10));
    m_clearAll->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; padding: 0px 0px 0px 6px; }")
            .arg(Theme::textSecondary().name()));
    connect(m_clearAll, &QPushButton::clicked, this, &HistoryView::askToClearAll);
    header->titleRow()->addWidget(m_clearAll);

    auto* searchBox = new RoundedPanel(8, Theme::cardBackground(), Theme::hairline(), header);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 8, 10, 8);
    searchRow->setSpacing(8);
    searchRow->addWidget(
        symbolLabel(QStringLiteral("magnifyingglass"), Theme::textSecondary(), 12, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("history.search"));
    m_search->setFrame(false);
    m_search->setFont(pixelFont(12));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; }")
                                .arg(Theme::navy().name()));
    // m_list does not exist yet when this is connected; it does by the time the text can change.
    // The scroll goes to the top only for a new query, after the new entries are set. A change in
    // the store runs refresh() alone, and this view then leaves the position as it is.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refresh();
        m_list->verticalScrollBar()->setValue(0);
    });
    searchRow->addWidget(m_search, 1);
    stack->addWidget(searchBox);

    m_notice = label(QString(), 11, QFont::Normal, Theme::textSecondary(), header);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(0, 2, 0, 0);
    stack->addWidget(m_notice);
    return header;
}

// Equal stretches above and below keep the icon and the two lines in the middle of the height.
QWidget* HistoryView::buildEmptyState()
{
    auto* empty = new QWidget(this);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("tray"), Theme::textSecondary(), 28, empty), 0,
                      Qt::AlignHCenter);
    m_emptyTitle = label(QString(), 13, QFont::DemiBold, Theme::navy(), empty);
    column->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptySubtitle = label(QString(), 11, QFont::Normal, Theme::textSecondary(), empty);
    column->addWidget(m_emptySubtitle, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return empty;
}

// Keeps the entries' order. Of "Tea at five" and "Green tea", the query "tea" finds both, while
// "tea " with a space at its end finds only the first.
QList<HistoryEntry> HistoryView::filtered(const QList<HistoryEntry>& entries, const QString& query)
{
    if (query.isEmpty())
        return entries;
    QList<HistoryEntry> result;
    for (const HistoryEntry& entry : entries)
        if (entry.text.contains(query, Qt::CaseInsensitive))
            result.append(entry);
    return result;
}

QString HistoryView::query() const
{
    return m_search->text();
}

// Goes through the field, so textChanged filters the list just as typing does.
void HistoryView::setQuery(const QString& query)
{
    m_search->setText(query);
}

// isHidden() gives what refresh() chose last, even while the view itself is off screen;
// isVisible() would be false then.
bool HistoryView::isEmptyStateShown() const
{
    return !m_empty->isHidden();
}

QString HistoryView::countText() const
{
    return m_count->text();
}

QString HistoryView::noticeText() const
{
    return m_notice->text();
}

// The count and the clear-all button look at the whole store, the empty state and the list at the
// filtered entries. With 5 records and a query that matches none, the count still says 5 and
// clear-all stays, while the empty state takes the list's place.
void HistoryView::refresh()
{
    const QList<HistoryEntry>& all = m_services.store.entries();
    m_count->setText(L(QStringLiteral("history.count_records"), all.size()));
    m_clearAll->setVisible(!all.isEmpty());
    const QList<HistoryEntry> shown = filtered(all, m_search->text());
    m_empty->setVisible(shown.isEmpty());
    m_list->setVisible(!shown.isEmpty());
    // Also done when nothing matches, so the hidden list keeps no entries from an earlier query.
    m_list->setEntries(shown);
}

void HistoryView::refreshNotice()
{
    m_notice->setText(L(m_services.settings.saveHistory()
                            ? QStringLiteral("history.privacy_notice")
                            : QStringLiteral("history.saving_disabled_notice")));
}

void HistoryView::retranslate()
{
    m_title->setText(L(QStringLiteral("history.title")));
    m_clearAll->setText(L(QStringLiteral("history.action.clear_all")));
    m_clearAll->setToolTip(L(QStringLiteral("history.action.clear_all")));
    m_search->setPlaceholderText(L(QStringLiteral("history.search.placeholder")));
    // Read back from the placeholder, so it has to follow the line that sets it.
    m_search->setAccessibleName(m_search->placeholderText());
    m_emptyTitle->setText(L(QStringLiteral("history.empty.title")));
    m_emptySubtitle->setText(L(QStringLiteral("history.empty.subtitle")));
    refreshNotice();
    // Cards keep the language they were made in, so they are dropped before refresh() sets the
    // entries again.
    m_list->rebuildCards();
    refresh();
}

void HistoryView::askToClearAll()
{
    // m_confirm is a QPointer and turns null once the overlay is deleted. Until then another click
    // does nothing, so two confirmations never lie over each other.
    if (m_confirm)
        return;
    m_confirm = new AlertOverlay(this,
                                 {.title = L(QStringLiteral("history.clear.confirm.title")),
                                  .message = L(QStringLiteral("history.clear.confirm.message")),
                                  .cancel = L(QStringLiteral("history.edit.cancel")),
                                  .action = L(QStringLiteral("history.clear.confirm.button"))},
                                 AlertOverlay::Action::destructive);
    m_confirm->setObjectName(QStringLiteral("history.clearConfirm"));
    m_confirm->actionButton()->setObjectName(QStringLiteral("history.clearConfirm.clear"));
    m_confirm->cancelButton()->setObjectName(QStringLiteral("history.clearConfirm.cancel"));
    // The store is cleared only on the accepted signal; opening the overlay changes nothing yet.
    connect(m_confirm, &AlertOverlay::accepted, this, [this] { m_services.store.clearAll(); });
    m_confirm->open();
}

void HistoryView::remove(const HistoryEntry& entry)
{
    m_services.store.remove(entry);
}

// The learner gets the store together with the entry and its new text; this view writes nothing to
// the store itself.
void HistoryView::saveEdit(const HistoryEntry& entry, const QString& newText)
{
    m_services.learner.saveEdit(m_services.store, entry, newText);
}
