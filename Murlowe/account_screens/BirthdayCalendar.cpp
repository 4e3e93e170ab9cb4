/*
 * Shows one month as a grid of day cells and reports the day clicked. The anchor date decides
 * which month is on show, apart from the selection: arrows and menus move the anchor through
 * clamp(), which keeps it in the range, while a click on a day goes through pick(), which changes
 * the selection and leaves the anchor alone. Both paths end in rebuild(), which writes the header
 * texts and makes the cells anew. The range is fixed at construction, and so are the menu entries.
 */
#include "Murlowe/account_screens/BirthdayCalendar.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 320;
constexpr int kCellSize = 34;
constexpr int kNavSize = 30;
// Six full weeks, the most a month can touch: with 31 days and the 1st on a Sunday, 6 leading days
// and 31 more need 37 cells, over the 35 of five rows. A fixed number also keeps the height from
// jumping between months.
constexpr int kGridDays = 42;
// Without a date to show, the calendar opens this many years back: a birthday is not this month.
constexpr int kUnknownBirthYearsBack = 30;
constexpr double kDisabledOpacity = 0.25;

// A day of the grid: a 34-point disc, accent-filled when selected.
class DayCell : public QAbstractButton {
public:
    DayCell(QDate day, bool selected, bool inMonth, QWidget* parent)
        : QAbstractButton(parent), m_selected(selected), m_inMonth(inMonth)
    {
        setText(QString::number(day.day()));
        setFont(Widgets::pixelFont(13, selected ? QFont::Bold : QFont::Normal));
        setFixedSize(kCellSize, kCellSize);
        setCursor(Qt::PointingHandCursor);
        // The date and the selected flag are also set as dynamic properties, so a cell can be
        // recognised from outside although its type is local.
        setProperty("day", day);
        setProperty("selected", selected);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the disc and the number fade together.
        if (!isEnabled())
            painter.setOpacity(kDisabledOpacity);
        const QRectF disc(rect());
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::accent(disc));
            painter.drawEllipse(disc);
        }
        // Selection is tested first: a selected day that belongs to a neighbouring month still
        // gets white text on its accent disc.
        painter.setPen(m_selected ? QColor(Qt::white) : m_inMonth ? Theme::navy() : Theme::textSecondary());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
    bool m_inMonth;
};

// A round arrow button on the window background.
class NavButton : public QAbstractButton {
public:
    NavButton(QString symbol, QWidget* parent) : QAbstractButton(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(kNavSize, kNavSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::windowBackground());
        painter.drawEllipse(QRectF(rect()));
        const int side = 12;
        // The 12-point symbol is centred in the 30-point button, 9 points from each edge, and
        // requested at the screen's pixel ratio to stay sharp.
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                           Theme::symbol(m_symbol, Theme::navy(), side, devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

QToolButton* headerMenu(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    button->setFont(Widgets::pixelFont(15, QFont::Bold));
    button->setIconSize(QSize(8, 8));
    button->setIcon(QIcon(Theme::symbol(QStringLiteral("chevron.down"), Theme::textSecondary(), 8)));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                       "padding: 2px 0px; } QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(Theme::navy().name()));
    // Owned by the button and opened by a plain click, because of the InstantPopup mode. It is
    // empty here; the constructor adds the entries.
    button->setMenu(new QMenu(button));
    return button;
}

} // namespace

// Without a selection, a range ending on 15 June 2024 opens on June 1994. The anchor is not
// clamped here, so the opening month may lie outside the range; the first move by an arrow or a
// menu brings it inside.
BirthdayCalendar::BirthdayCalendar(QDate selection, QDate rangeStart, QDate rangeEnd, QWidget* parent)
    : QWidget(parent), m_selection(selection), m_rangeStart(rangeStart), m_rangeEnd(rangeEnd),
      m_anchor(selection.isValid() ? selection
                                   : std::min(rangeEnd, rangeEnd.addYears(-kUnknownBirthYearsBack)))
{
    setFixedWidth(kWidth);
    Widgets::fillBackground(*this, Theme::cardBackground());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* previous = new NavButton(QStringLiteral("chevron.left"), this);
    auto* next = new NavButton(QStringLiteral("chevron.right"), this);
    previous->setObjectName(QStringLiteral("calendar.previous"));
    next->setObjectName(QStringLiteral("calendar.next"));
    previous->setAccessibleName(L(QStringLiteral("account.profile.calendar.previous")));
    next->setAccessibleName(L(QStringLiteral("account.profile.calendar.next")));
    connect(previous, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { step(1); });
    m_monthMenu = headerMenu(this);
    m_yearMenu = headerMenu(this);
    for (int month = 1; month <= 12; ++month) {
        // The names are taken once, in the language current at construction. The month is captured
        // by value, as the loop variable is gone when an entry is clicked.
        m_monthMenu->menu()->addAction(monthName(month), this, [this, month] { setMonth(month); });
    }
    for (int year : years())
        m_yearMenu->menu()->addAction(QString::number(year), this, [this, year] { setYear(year); });
    header->addWidget(previous);
    header->addStretch(1);
    header->addWidget(m_monthMenu);
    header->addWidget(m_yearMenu);
    header->addStretch(1);
    header->addWidget(next);
    stack->addLayout(header);

    auto* weekdayRow = new QHBoxLayout;
    weekdayRow->setSpacing(0);
    for (const QString& title : weekdays()) {
        QLabel* label = Widgets::label(title, 11, QFont::DemiBold, Theme::textSecondary(), this);
        label->setAlignment(Qt::AlignCenter);
        weekdayRow->addWidget(label, 1);
    }
    stack->addLayout(weekdayRow);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(6);
    stack->addLayout(m_grid);
    // Has to come last: it writes to both header menus and fills the grid, so all three must
    // exist.
    rebuild();
}

namespace {

// The first letter of each word in upper case, as the names stand alone in a header.
QString capitalised(const QString& name)
{
    QStringList words = name.split(QLatin1Char(' '));
    for (QString& word : words) {
        // Two spaces in a row give an empty part, which is kept so that join() restores the
        // spacing.
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

QString BirthdayCalendar::monthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    // The stand-alone form suits a name without a day number beside it; Russian, for one, uses
    // another case next to a day.
    return capitalised(currentLocale().standaloneMonthName(month, QLocale::LongFormat));
}

QStringList BirthdayCalendar::weekdays()
{
    const QLocale locale = currentLocale();
    QStringList titles;
    // Runs from 1 to 7, Monday first, which is the column order gridDays() and rebuild() rely on.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        titles.append(capitalised(locale.standaloneDayName(day, QLocale::ShortFormat)));
    return titles;
}

// A date before the range becomes its first day and one after it the last, so a move to a month
// outside the range lands on the nearest month inside. The grid is rebuilt even when the anchor
// stays the same.
void BirthdayCalendar::clamp(QDate date)
{
    m_anchor = std::min(std::max(date, m_rangeStart), m_rangeEnd);
    rebuild();
}

void BirthdayCalendar::step(int months)
{
    // addMonths() shortens the day where needed: a month back from 31 March is the last day of
    // February. The shorter day stays in the anchor, which does no harm, as only its month and
    // year are shown.
    const QDate moved = m_anchor.addMonths(months);
    if (moved.isValid())
        clamp(moved);
}

void BirthdayCalendar::setMonth(int month)
{
    // Taking the 1st avoids dates that don't exist: moving from 31 January to February with the
    // day kept would give an invalid date, and the choice would be dropped.
    const QDate first(m_anchor.year(), month, 1);
    if (first.isValid())
        clamp(first);
}

// Uses the 1st so that 29 February cannot fail in a common year. Clamping may change the month
// too: with a range ending on 15 June 2024, going from September 1994 to 2024 gives 1 September
// 2024, which is pulled back to June.
void BirthdayCalendar::setYear(int year)
{
    const QDate first(year, m_anchor.month(), 1);
    if (first.isValid())
        clamp(first);
}

// A day outside the range changes nothing and emits nothing. The anchor is left alone, so picking
// a day of a neighbouring month does not turn the page. The signal goes out last, so a receiver
// already finds the new selection(); picking the selected day again emits it again.
void BirthdayCalendar::pick(QDate day)
{
    if (!isDayEnabled(day))
        return;
    m_selection = day;
    rebuild();
    emit picked(day);
}

QList<QDate> BirthdayCalendar::gridDays() const
{
    const QDate first(m_anchor.year(), m_anchor.month(), 1);
    if (!first.isValid())
        return {};
    // 1 May 2024 is a Wednesday, day 3, so lead is 2: the grid starts on Monday 29 April and its
    // 42nd day is 9 June.
    const int lead = first.dayOfWeek() - Qt::Monday; // Qt counts Monday as 1 … Sunday as 7
    const QDate start = first.addDays(-lead);
    QList<QDate> days;
    for (int i = 0; i < kGridDays; ++i) {
        // Days beyond what QDate can represent are left out, so the list may be shorter than 42 at
        // the very ends of the calendar.
        const QDate day = start.addDays(i);
        if (day.isValid())
            days.append(day);
    }
    return days;
}

QList<int> BirthdayCalendar::years() const
{
    QList<int> result;
    for (int year = m_rangeEnd.year(); year >= m_rangeStart.year(); --year)
        result.append(year);
    return result;
}

bool BirthdayCalendar::isDayEnabled(QDate day) const
{
    // Both ends of the range can be picked.
    return day >= m_rangeStart && day <= m_rangeEnd;
}

// A cell's look is fixed when it is made, so each change of anchor or selection replaces all of
// them instead of updating them. The old ones have to leave the grid before the new ones take
// their places.
void BirthdayCalendar::rebuild()
{
    m_monthMenu->setText(monthName(m_anchor.month()));
    m_yearMenu->setText(QString::number(m_anchor.year()));
    Widgets::clear(m_grid);
    const QList<QDate> days = gridDays();
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QDate day = days[i];
        const bool inMonth = day.year() == m_anchor.year() && day.month() == m_anchor.month();
        auto* cell = new DayCell(day, day == m_selection, inMonth, this);
        // A disabled button emits no clicked signal, so a dimmed day never gets as far as pick().
        cell->setEnabled(isDayEnabled(day));
        connect(cell, &QAbstractButton::clicked, this, [this, day] { pick(day); });
        // Index 9 goes to row 1, column 2: the Wednesday of the second week.
        m_grid->addWidget(cell, int(i / 7), int(i % 7), Qt::AlignCenter);
    }
}
