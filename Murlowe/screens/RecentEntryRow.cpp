#include "Murlowe/screens/RecentEntryRow.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/screens/EntryAge.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Widgets;

namespace {

constexpr int kMaxLines = 2;

// The text laid out in `width`, cut after the last line that fits with an ellipsis.
QString twoLines(const QString& text, const QFont& font, int width)
{
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    int cut = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (++lines == kMaxLines)
            cut = line.textStart();
    }
    layout.endLayout();
    if (lines <= kMaxLines)
        return text;
    const QFontMetrics metrics(font);
    const QString last = text.mid(cut).simplified();
    return text.left(cut) + metrics.elidedText(last, Qt::ElideRight, width);
}

} // namespace

RecentEntryRow::RecentEntryRow(const HistoryEntry& entry, const QDateTime& now, QWidget* parent)
    : RoundedPanel(10, Theme::cardBackground(), Theme::hairline(), parent), m_entry(entry)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* timeLine = new QHBoxLayout();
    timeLine->setSpacing(5);
    timeLine->addWidget(symbolLabel(QStringLiteral("clock"), Theme::textSecondary(), 11, this));
    m_time = label(format(entry.date, now), 11, QFont::Medium, Theme::textSecondary(), this);
    timeLine->addWidget(m_time);
    timeLine->addStretch(1);
    column->addLayout(timeLine);
    m_text = label(entry.text, 13, QFont::Normal, Theme::navy(), this);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString RecentEntryRow::format(const QDateTime& date, const QDateTime& now)
{
    const std::optional<qint64> age = EntryAge::seconds(date, now);
    if (!age)
        return EntryAge::unknownLabel();
    if (std::optional<QString> recent = EntryAge::withinADay(*age))
        return *recent;
    if (date.toLocalTime().date().daysTo(now.toLocalTime().date()) == 1)
        return L(QStringLiteral("history.relative.yesterday"));
    return EntryAge::dateLabel(date);
}

QString RecentEntryRow::timeText() const
{
    return m_time->text();
}

QString RecentEntryRow::shownText() const
{
    return m_text->text();
}

void RecentEntryRow::resizeEvent(QResizeEvent* event)
{
    RoundedPanel::resizeEvent(event);
    elide();
}

void RecentEntryRow::elide()
{
    const QString shown = twoLines(m_entry.text, m_text->font(), m_text->width());
    if (shown != m_text->text())
        m_text->setText(shown);
}
