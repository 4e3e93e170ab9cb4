#pragma once

#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/ui/AlertOverlay.h"

#include <QPointer>
#include <QWidget>

class AppSettings;
class Clipboard;
class HistoryEditLearner;
class HistoryList;
class QLabel;
class QLineEdit;
class QPushButton;

// The history section: the stored dictations newest first, a search over their texts, the number
// of records, clear-all behind a confirmation, and one card per dictation to edit, copy or delete
// it. An edit is stored and handed to the glossary's learning, whose notice can undo what it
// learned. The search lasts for the visit only.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        DictationStore& store;
        HistoryEditLearner& learner;
        Clipboard& clipboard;
        DictationStore::Clock now;
    };

    explicit HistoryView(Services services, QWidget* parent = nullptr);

    // The entries whose text holds `query`, letter case ignored; all of them for an empty query.
    // The query counts as typed, spaces included.
    static QList<HistoryEntry> filtered(const QList<HistoryEntry>& entries, const QString& query);

    QString query() const;
    void setQuery(const QString& query);
    HistoryList* list() const { return m_list; }
    bool isEmptyStateShown() const;
    QString countText() const;
    QString noticeText() const;
    QPushButton* clearAllButton() const { return m_clearAll; }
    // The confirmation of clear-all while it is open.
    AlertOverlay* clearConfirmation() const { return m_confirm; }
    void askToClearAll();

private:
    QWidget* buildHeader();
    QWidget* buildEmptyState();
    void refresh();
    void refreshNotice();
    void retranslate();
    void remove(const HistoryEntry& entry);
    void saveEdit(const HistoryEntry& entry, const QString& newText);

    Services m_services;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_clearAll = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    HistoryList* m_list = nullptr;
    QPointer<AlertOverlay> m_confirm;
};
