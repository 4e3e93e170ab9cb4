#pragma once

#include "Murlowe/base/HistoryEntry.h"
#include "Murlowe/ui/RoundedPanel.h"

class QLabel;

// One of the latest dictations on the home screen: its age and at most two lines of its text.
class RecentEntryRow : public RoundedPanel {
    Q_OBJECT
public:
    RecentEntryRow(const HistoryEntry& entry, const QDateTime& now, QWidget* parent = nullptr);

    // "now", minutes or hours within a day; after that "yesterday" for the previous calendar day
    // in the local time zone, else the date. Never "today" for an older entry.
    static QString format(const QDateTime& date, const QDateTime& now);

    QString timeText() const;
    QString shownText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    HistoryEntry m_entry;
    QLabel* m_time = nullptr;
    QLabel* m_text = nullptr;
};
