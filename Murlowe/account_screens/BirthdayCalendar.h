#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QToolButton;

// The month calendar a birth date is picked from: arrows, a month menu and a year menu, and six
// Monday-first weeks. Month names and weekday titles are in the interface language.
// Days outside the range are dimmed and cannot be picked. Works on calendar dates, so no time zone
// can move a day.
class BirthdayCalendar : public QWidget {
    Q_OBJECT
public:
    // Opens on the selection's month, even when the selection lies outside the range; without a
    // selection (an invalid date) on the same month some decades before the range's end.
    BirthdayCalendar(QDate selection, QDate rangeStart, QDate rangeEnd, QWidget* parent = nullptr);

    QDate selection() const { return m_selection; }
    // Any day inside the month on show.
    QDate anchor() const { return m_anchor; }
    QDate rangeStart() const { return m_rangeStart; }
    QDate rangeEnd() const { return m_rangeEnd; }

    void step(int months);
    void setMonth(int month);
    void setYear(int year);
    // A tap on a day: picks it when it lies in the range.
    void pick(QDate day);

    // 42 days: the week holding the 1st of the anchor's month, and five more.
    QList<QDate> gridDays() const;
    // From the last year of the range down to the first.
    QList<int> years() const;
    bool isDayEnabled(QDate day) const;
    // The stand-alone name in the interface language with a capital letter; empty outside 1 … 12.
    static QString monthName(int month);
    static QStringList weekdays();

signals:
    void picked(QDate day);

private:
    void clamp(QDate date);
    void rebuild();

    QDate m_selection;
    QDate m_rangeStart;
    QDate m_rangeEnd;
    QDate m_anchor;

    QToolButton* m_monthMenu = nullptr;
    QToolButton* m_yearMenu = nullptr;
    QGridLayout* m_grid = nullptr;
};
