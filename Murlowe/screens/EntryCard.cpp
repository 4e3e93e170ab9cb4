/*
 * Shows one history entry and lets the user edit, copy or delete it in place. The card has a
 * reading and an editing mode; beginEdit, cancelEdit and saveEdit switch between them through
 * setEditing, which brings border, footer and actions into line. A saved edit does not change the
 * entry held here: it leaves through a callback and shows once setEntry brings it back. Hovering
 * and keyboard focus together decide whether the actions show. Changes of text, mode or editor
 * height emit heightChanged, so that the card's place can be measured again.
 */
#include "Murlowe/screens/EntryCard.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/UserStats.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/screens/EntryAge.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "Murlowe/ui/SymbolButton.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "Murlowe/ui/Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

using namespace Widgets;

namespace {

constexpr int kPadding = 14;
constexpr int kRowSpacing = 8;
constexpr int kActionSize = 11;
constexpr int kHeaderHeight = kActionSize + 8; // a symbol button's height
constexpr int kEditorMinHeight = 80;
constexpr int kEditorMaxHeight = 200;

QFont textFont()
{
    return pixelFont(13);
}

QFont footerFont()
{
    return pixelFont(10);
}

} // namespace

EntryCard::EntryCard(const HistoryEntry& entry, Callbacks callbacks, Clipboard& clipboard,
                     std::function<QDateTime()> now, QWidget* parent)
    : RoundedPanel(Theme::cornerRadius, Theme::cardBackground(), Theme::hairline(), parent), m_entry(entry),
      m_callbacks(std::move(callbacks)), m_clipboard(clipboard), m_now(std::move(now))
{
    setAttribute(Qt::WA_Hover);
    // Reached with Tab, so the actions hovering offers are offered to the keyboard too.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(entry.text);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kRowSpacing);

    auto* header = new QWidget(this);
    // Fixed, because estimatedHeight counts on this height without building a card.
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    headerRow->addWidget(symbolLabel(QStringLiteral("clock"), Theme::textSecondary(), 10, header));
    m_time = label(QString(), 11, QFont::Medium, Theme::textSecondary(), header);
    headerRow->addWidget(m_time);
    headerRow->addStretch(1);
    m_actions = new QWidget(header);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    // retranslate hands out the tooltips by position in this order, so a button added or moved
    // here must be added or moved there as well.
    const struct {
        const char* symbol;
        const char* name;
        void (EntryCard::*run)();
    } buttons[] = {{"pencil", "edit", &EntryCard::beginEdit},
                   {"doc.on.doc", "copy", &EntryCard::copy},
                   {"trash", "delete", &EntryCard::deleteEntry}};
    for (const auto& button : buttons) {
        auto* action = new SymbolButton(QString::fromLatin1(button.symbol), Theme::textSecondary(),
                                        kActionSize, m_actions);
        action->setObjectName(QStringLiteral("history.action.") + QString::fromLatin1(button.name));
        // A click leaves the focus where it was; only the keyboard brings it here.
        action->setFocusPolicy(Qt::TabFocus);
        connect(action, &SymbolButton::clicked, this, button.run);
        actions->addWidget(action);
    }
    // The group keeps its place while hidden, so the row never shifts.
    QSizePolicy keep = m_actions->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_actions->setSizePolicy(keep);
    headerRow->addWidget(m_actions);
    column->addWidget(header);

    m_text = label(entry.text, 13, QFont::Normal, Theme::navy(), this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_text);

    m_editor = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(m_editor);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(8);
    m_draft = new QPlainTextEdit(m_editor);
    m_draft->setObjectName(QStringLiteral("history.editor"));
    m_draft->setFont(textFont());
    m_draft->setFrameShape(QFrame::NoFrame);
    // Tab leaves the text for Cancel and Save, as a keyboard user expects of a form.
    m_draft->setTabChangesFocus(true);
    m_draft->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border-radius: 8px; "
                                          "padding: 8px; }")
                               .arg(Theme::navy().name(), Theme::windowBackground().name()));
    // The handler uses m_save, which is made further down: the draft must get no text before then.
    connect(m_draft, &QPlainTextEdit::textChanged, this, [this] {
        m_save->setEnabled(canSave());
        markUnsaved();
        refreshFooter();
        fitEditor();
    });
    editorColumn->addWidget(m_draft);
    auto* editorButtons = new QHBoxLayout();
    editorButtons->setSpacing(8);
    editorButtons->addStretch(1);
    m_cancel = plainTextButton(m_editor);
    m_cancel->setObjectName(QStringLiteral("history.edit.cancel"));
    m_cancel->setFont(pixelFont(11, QFont::Medium));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 5px 10px; }")
                                .arg(Theme::textSecondary().name()));
    connect(m_cancel, &QPushButton::clicked, this, &EntryCard::cancelEdit);
    editorButtons->addWidget(m_cancel);
    m_save = new CapsuleButton(QString(), 11, QSize(12, 5), m_editor);
    m_save->setObjectName(QStringLiteral("history.edit.save"));
    connect(m_save, &CapsuleButton::clicked, this, &EntryCard::saveEdit);
    editorButtons->addWidget(m_save);
    editorColumn->addLayout(editorButtons);
    m_editor->hide();
    column->addWidget(m_editor);

    m_footer = label(QString(), 10, QFont::Normal, Theme::textSecondary(), this);
    column->addWidget(m_footer);

    // Listens to the whole application, since focus moving to or from a child does not reach the
    // card's own focus events.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* focused) { focusChanged(focused); });
    // The time, the footer and the editor's buttons were made without text and get it here.
    retranslate();
    refreshActions();
}

QString EntryCard::format(const QDateTime& date, const QDateTime& now)
{
    const std::optional<qint64> age = EntryAge::seconds(date, now);
    if (!age)
        return EntryAge::unknownLabel();
    if (std::optional<QString> recent = EntryAge::withinADay(*age))
        return *recent;
    return EntryAge::dateLabel(date);
}

// Guesses a card's height from the text alone, by average character width, where building and
// laying out a card would cost too much or is not wanted yet.
int EntryCard::estimatedHeight(const QString& text, int width)
{
    static const QFontMetrics textMetrics(textFont());
    static const int footerHeight = QFontMetrics(footerFont()).height();
    // With characters 8 wide, a card 428 wide leaves 400, so 50 to a line. The lower limits of 1
    // keep a very narrow card from causing a division by zero.
    const qsizetype charactersPerLine =
        std::max<qsizetype>(1, (width - 2 * kPadding) / std::max(1, textMetrics.averageCharWidth()));
    qsizetype lines = 0;
    // Rounded up: at 50 to a line, a paragraph of 120 characters takes (120 + 49) / 50 = 3 lines.
    // An empty paragraph still takes one.
    for (const QStringView paragraph : QStringView(text).split(QLatin1Char('\n')))
        lines += std::max<qsizetype>(1, (paragraph.size() + charactersPerLine - 1) / charactersPerLine);
    // The same sum the constructor's column makes in reading mode: margins, header, text and
    // footer with two gaps. A change to that layout belongs here too.
    return 2 * kPadding + kHeaderHeight + kRowSpacing + int(lines) * textMetrics.lineSpacing() + kRowSpacing +
           footerHeight;
}

int EntryCard::heightAt(int width) const
{
    // Without the wrapping text (edit mode) the layout has no height-for-width of its own.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : -1;
    // Zero or less means the layout gave no usable height for this width, and its size hint stands
    // in.
    return height > 0 ? height : layout()->totalSizeHint().height();
}

void EntryCard::setEntry(const HistoryEntry& entry)
{
    // Compared before the entry is replaced. The calls below read m_entry, so they must follow the
    // assignment. A draft being edited keeps its text and is only measured against the new entry.
    const bool textChanged = entry.text != m_entry.text;
    m_entry = entry;
    if (textChanged) {
        m_text->setText(entry.text);
        setAccessibleName(entry.text);
        m_save->setEnabled(canSave());
        markUnsaved();
        refreshFooter();
        emit heightChanged();
    }
    // Outside the condition, as the date can differ and time has passed even where the text is the
    // same.
    refreshTime();
}

bool EntryCard::actionsOffered() const
{
    return (m_hovering || m_focusWithin) && !m_editing;
}

QList<QWidget*> EntryCard::focusOrder() const
{
    // The card comes first, then the controls of the current mode.
    QList<QWidget*> order{const_cast<EntryCard*>(this)};
    if (m_editing)
        order << m_draft << m_cancel << m_save;
    else
        order << m_actions->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Save drops out while it is disabled, for example as long as the draft equals the entry's
    // text.
    order.removeIf([](const QWidget* widget) { return !widget->isEnabled() || widget->isHidden(); });
    return order;
}

void EntryCard::focusChanged(QWidget* now)
{
    // Without a focused widget, as when the application loses the focus, the card counts as left
    // and its actions go unless the pointer is over it.
    const bool within = now && (now == this || isAncestorOf(now));
    if (within == m_focusWithin)
        return;
    m_focusWithin = within;
    refreshActions();
}

QString EntryCard::draft() const
{
    return m_draft->toPlainText();
}

void EntryCard::setDraft(const QString& text)
{
    m_draft->setPlainText(text);
}

// Blank drafts are refused, and so are drafts that differ from the entry only by white space at
// their ends.
bool EntryCard::canSave() const
{
    const QString trimmed = draft().trimmed();
    return !trimmed.isEmpty() && trimmed != m_entry.text;
}

QString EntryCard::timeText() const
{
    return m_time->text();
}

QString EntryCard::footerText() const
{
    return m_footer->text();
}

void EntryCard::beginEdit()
{
    // From the keyboard the focus would be left on the hidden action; it goes to the text instead.
    const bool fromKeyboard = m_actions->isAncestorOf(QApplication::focusWidget());
    // Filled before the mode changes: the draft's handler still sees reading mode, so fitting the
    // editor here emits no heightChanged.
    m_draft->setPlainText(m_entry.text);
    setEditing(true);
    if (fromKeyboard)
        m_draft->setFocus(Qt::TabFocusReason);
}

void EntryCard::cancelEdit()
{
    // Asked before the editor is hidden, because hiding it takes the focus away from its widgets.
    const bool focusInEditor = m_editor->isAncestorOf(QApplication::focusWidget());
    setEditing(false);
    // Cleared only after edit mode has ended; otherwise the empty draft would be marked as unsaved
    // input.
    m_draft->clear();
    if (focusInEditor)
        setFocus(Qt::TabFocusReason);
}

void EntryCard::saveEdit()
{
    const QString trimmed = draft().trimmed();
    // The Save button is disabled in this case; the check holds for other callers.
    if (!canSave())
        return;
    const bool focusInEditor = m_editor->isAncestorOf(QApplication::focusWidget());
    // Edit mode ends before the callback runs, so a setEntry from within it finds the card in
    // reading mode.
    setEditing(false);
    if (focusInEditor)
        setFocus(Qt::TabFocusReason);
    // A copy: the saved edit comes straight back to this card through setEntry.
    const HistoryEntry shown = m_entry;
    if (m_callbacks.onSaveEdit)
        m_callbacks.onSaveEdit(shown, trimmed);
    // The draft is touched after the callback, which must therefore leave this card alive.
    m_draft->clear();
}

void EntryCard::copy()
{
    m_clipboard.setText(m_entry.text);
}

void EntryCard::deleteEntry()
{
    // A copy, so the callback's argument does not hang on m_entry while the entry is being
    // removed. Nothing of the card is used after the call.
    const HistoryEntry shown = m_entry;
    if (m_callbacks.onDelete)
        m_callbacks.onDelete(shown);
}

void EntryCard::setEditing(bool editing)
{
    // Set first, since the unsaved mark, the editor's fit, the footer and the actions below all
    // read it.
    m_editing = editing;
    m_text->setVisible(!editing);
    m_editor->setVisible(editing);
    setBorder(editing ? Theme::brandBlue() : Theme::hairline(), editing ? 1.5 : 1.0);
    m_save->setEnabled(canSave());
    markUnsaved();
    if (editing)
        fitEditor();
    refreshFooter();
    refreshActions();
    emit heightChanged();
}

void EntryCard::markUnsaved()
{
    // Compares the draft untrimmed, unlike canSave: a space added at the end already counts as
    // input. Outside edit mode the mark is off.
    UnsavedInput::mark(*this, m_editing && draft() != m_entry.text);
}

void EntryCard::fitEditor()
{
    // A plain text edit's document gives its height in lines, not pixels, hence the factor.
    const int documentHeight =
        int(m_draft->document()->size().height() * QFontMetrics(textFont()).lineSpacing());
    const int wanted = std::clamp(documentHeight + 16 + 8, kEditorMinHeight, kEditorMaxHeight);
    // The height alone can match by chance before it was ever fixed, so the minimum is checked
    // too. Returning here spares a heightChanged at each key that adds no line.
    if (wanted == m_draft->height() && m_draft->minimumHeight() == wanted)
        return;
    m_draft->setFixedHeight(wanted);
    // In reading mode the hidden editor adds nothing to the card's height.
    if (m_editing)
        emit heightChanged();
}

void EntryCard::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    refreshTime(); // brought up to date whenever the card is drawn anew
    refreshActions();
    RoundedPanel::enterEvent(event);
}

void EntryCard::leaveEvent(QEvent* event)
{
    m_hovering = false;
    refreshActions();
    RoundedPanel::leaveEvent(event);
}

void EntryCard::refreshTime()
{
    // No timer runs here: the label is worked out on hovering, on setEntry and on retranslate, and
    // stands still in between.
    m_time->setText(format(m_entry.date, m_now()));
}

void EntryCard::refreshFooter()
{
    // While editing, the footer counts the draft as typed, spaces at its ends included; otherwise
    // it shows the entry's own count.
    const qsizetype count = m_editing ? TextUnits::count(draft()) : m_entry.charCount();
    // The count serves twice, to choose the plural form and to fill in the number.
    m_footer->setText(L(UserStats::pluralKey(int(count), QStringLiteral("history.chars")), count));
}

void EntryCard::refreshActions()
{
    m_actions->setVisible(actionsOffered());
}

void EntryCard::retranslate()
{
    // Children come in the order they were made, which matches the tips to the constructor's
    // buttons.
    const QList<SymbolButton*> actions = m_actions->findChildren<SymbolButton*>();
    const char* tips[] = {"history.action.edit", "history.action.copy", "history.action.delete"};
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setToolTip(L(QString::fromLatin1(tips[i])));
    m_cancel->setText(L(QStringLiteral("history.edit.cancel")));
    m_save->setText(L(QStringLiteral("history.edit.save")));
    // The new label can be wider or narrower, so the layout is told to ask for the size again.
    m_save->updateGeometry();
    refreshTime();
    refreshFooter();
}
