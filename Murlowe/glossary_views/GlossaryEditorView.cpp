/*
 * Shows the glossary as a list of rows under a header, a collapsible form for new terms and a tip.
 * Changes travel one way: a row or the form calls the manager, the manager emits entriesChanged,
 * and rebuildList() recreates the rows from its entries. Clicking a row opens a detail sheet in
 * its own dialog, with m_selectedEntry and m_sheet set only while it is open. Texts are set in
 * retranslate(), not in the build methods, so a language change and the first display take the
 * same path.
 */
#include "Murlowe/glossary_views/GlossaryEditorView.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/base/UserStats.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary_views/EntryRow.h"
#include "Murlowe/glossary_views/TermDetailSheet.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/ScreenHeader.h"
#include "Murlowe/ui/SheetFrame.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "Murlowe/ui/Widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Widgets;

namespace {

// The pale yellow box of the history tip.
class TipBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colorFromHex(0xFDE68A), 1));
        painter.setBrush(colorFromHex(0xFEF3C7, 0.55));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

GlossaryEditorView::GlossaryEditorView(GlossaryManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager)
{
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(this, 28, 16, &column);
    column->addWidget(buildHeader());
    m_addForm = buildAddForm();
    m_addForm->setObjectName(QStringLiteral("glossary.addForm"));
    column->addWidget(m_addForm);
    column->addWidget(buildTipBox());
    m_list = new QVBoxLayout();
    m_list->setSpacing(8);
    column->addLayout(m_list);
    column->addStretch(1);
    outer->addWidget(scroll);

    // From here on rebuildList() and retranslate() can run, so every widget they touch has to be
    // built above.
    connect(&m_manager, &GlossaryManager::entriesChanged, this, &GlossaryEditorView::rebuildList);
    followLanguage(this, &GlossaryEditorView::retranslate);
    // animateAddForm() takes a hidden form as height 0, so the first opening grows from nothing.
    m_addForm->hide();
    // The labels were built empty. This call fills them and, through rebuildList(), also creates
    // the first rows.
    retranslate();
}

QWidget* GlossaryEditorView::buildHeader()
{
    auto* header = new ScreenHeader(QStringLiteral("glossary.count"), this);
    QVBoxLayout* stack = header->rows();
    m_title = header->title();
    m_count = header->count();
    m_subtitle = label(QString(), 12, QFont::Normal, Theme::textSecondary(), header);
    m_subtitle->setWordWrap(true);
    stack->addWidget(m_subtitle);
    m_addButton = new CapsuleButton(QStringLiteral("plus.circle.fill"), 13, QSize(14, 8), header);
    m_addButton->setObjectName(QStringLiteral("glossary.add"));
    connect(m_addButton, &CapsuleButton::clicked, this, &GlossaryEditorView::showAddForm);
    stack->addWidget(m_addButton, 0, Qt::AlignLeft);
    return header;
}

QWidget* GlossaryEditorView::buildAddForm()
{
    auto* form = new QWidget();
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_fieldTitle = label(QString(), 11, QFont::DemiBold, Theme::textSecondary(), form);
    stack->addWidget(m_fieldTitle);
    m_field = textField(Theme::windowBackground(), QSize(11, 9), form);
    m_field->setObjectName(QStringLiteral("glossary.field"));
    // The handler uses m_save, which is created further down, so the field's text must not change
    // before then. It also runs when cancelAdd() clears the field, which disables the save button
    // and lifts the unsaved mark.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_save->setEnabled(canSave());
        // A term typed and not added yet would be lost by a restart.
        UnsavedInput::mark(*m_field, canSave());
    });
    // Return does not depend on the save button being enabled, which is why saveNew() checks for
    // an empty term itself.
    connect(m_field, &QLineEdit::returnPressed, this, &GlossaryEditorView::saveNew);
    stack->addWidget(m_field);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = plainTextButton(form);
    m_cancel->setObjectName(QStringLiteral("glossary.cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &GlossaryEditorView::cancelAdd);
    buttons->addWidget(m_cancel);
    m_save = new CapsuleButton(QString(), 12, QSize(14, 7), form);
    m_save->setObjectName(QStringLiteral("glossary.save"));
    // The field starts empty without emitting textChanged, so the first disabled state has to be
    // set by hand.
    m_save->setEnabled(false);
    connect(m_save, &CapsuleButton::clicked, this, &GlossaryEditorView::saveNew);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);
    return card(form, this);
}

QWidget* GlossaryEditorView::buildTipBox()
{
    auto* box = new TipBox(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(symbolLabel(QStringLiteral("lightbulb.fill"), colorFromHex(0xCA8A04), 13, box), 0,
                   Qt::AlignTop);
    m_tip = label(QString(), 11, QFont::Normal, Theme::textSecondary(), box);
    m_tip->setWordWrap(true);
    row->addWidget(m_tip, 1);
    return box;
}

QString GlossaryEditorView::newTerm() const
{
    return m_field->text();
}

void GlossaryEditorView::setNewTerm(const QString& text)
{
    m_field->setText(text);
}

bool GlossaryEditorView::canSave() const
{
    // Uses the same trimming as saveNew(), so the button is enabled exactly when saving would go
    // through: a field with just spaces or tabs does not count.
    return !Unicode::trimmedSpacesAndTabs(m_field->text()).isEmpty();
}

void GlossaryEditorView::showAddForm()
{
    // Set before the animation starts, because its finished handler reads this flag to decide
    // between releasing the height and hiding the form.
    m_addingShown = true;
    m_addButton->hide();
    animateAddForm(true);
    m_field->setFocus();
}

void GlossaryEditorView::saveNew()
{
    const QString trimmed = Unicode::trimmedSpacesAndTabs(m_field->text());
    if (trimmed.isEmpty())
        return;
    // The new row is not added here; it appears when the manager publishes its entries. The form
    // closes right after the call.
    m_manager.addTerm(trimmed);
    cancelAdd();
}

void GlossaryEditorView::cancelAdd()
{
    m_field->clear();
    m_addingShown = false;
    animateAddForm(false);
    m_addButton->show();
}

void GlossaryEditorView::animateAddForm(bool open)
{
    // One animation object is created on first use and reused for both directions, so opening and
    // closing can never run side by side.
    if (!m_addFormAnimation) {
        m_addFormAnimation = new QPropertyAnimation(m_addForm, "maximumHeight", this);
        m_addFormAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        m_addFormAnimation->setDuration(kAddFormAnimationMs);
        connect(m_addFormAnimation, &QPropertyAnimation::finished, this, [this] {
            if (m_addingShown)
                m_addForm->setMaximumHeight(QWIDGETSIZE_MAX); // free to follow its content again
            else
                m_addForm->hide();
        });
    }
    // Stopping midway does not emit finished, so an interrupted run does not hide or release the
    // form.
    m_addFormAnimation->stop();
    // Starting from the current height lets a reversed run continue where it was: a form cancelled
    // while 40 pixels high shrinks from 40, not from its full height.
    const int from = m_addForm->isHidden() ? 0 : m_addForm->height();
    // The cap goes on before show(); otherwise a form opened from hidden could appear at full
    // height first.
    m_addForm->setMaximumHeight(from);
    m_addForm->show();
    m_addFormAnimation->setStartValue(from);
    m_addFormAnimation->setEndValue(open ? m_addForm->sizeHint().height() : 0);
    m_addFormAnimation->start();
}

void GlossaryEditorView::remove(const GlossaryEntry& entry)
{
    m_manager.deleteTerm(entry.id);
}

void GlossaryEditorView::select(const GlossaryEntry& entry)
{
    // The old sheet has to go first: closing its dialog runs the finished handler below, which
    // would otherwise clear the selection and sheet pointer just set for the new one. The entry
    // passed in must not refer to m_selectedEntry, which is reset here.
    closeSheet();
    m_selectedEntry = entry;
    auto* dialog = new QDialog(this);
    dialog->setWindowModality(Qt::WindowModal);
    // Qt deletes the dialog through deleteLater(), so the sheet still exists while its own button
    // handler, which asked for the closing, returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sheet = new TermDetailSheet(
        m_manager, entry, [this] { closeSheet(); }, dialog);
    layout->addWidget(m_sheet);
    dialog->setFixedSize(TermDetailSheet::kSize);
    SheetFrame::adopt(*dialog);
    // Any other way of closing the sheet clears the selection too.
    connect(dialog, &QDialog::finished, this, [this] {
        m_selectedEntry.reset();
        m_sheet = nullptr;
    });
    // open() returns at once, unlike exec(), so everything that follows the closing belongs in the
    // finished handler.
    dialog->open();
}

void GlossaryEditorView::closeSheet()
{
    m_selectedEntry.reset();
    // The pointer is emptied before close(), because closing runs the finished handler inside this
    // call; with no sheet open nothing happens. The sheet must stay a direct child of its dialog,
    // since the dialog is found as its parent.
    if (auto* sheet = std::exchange(m_sheet, nullptr))
        qobject_cast<QDialog*>(sheet->parentWidget())->close();
}

void GlossaryEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs each time the view is shown, not just the first time. Entries already held stay on
    // display until the manager publishes others.
    m_manager.refreshFromServer();
}

void GlossaryEditorView::rebuildList()
{
    const QList<GlossaryEntry>& entries = m_manager.entries();
    const auto count = int(entries.size());
    m_count->setText(L(QStringLiteral("glossary.entries_count"), count,
                       UserStats::plural(count, QStringLiteral("glossary.terms"))));
    m_count->setVisible(count > 0);

    // The rows are thrown away and rebuilt as a whole, so no state may be kept in them between
    // updates.
    clear(m_list);
    if (entries.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("glossary.empty"));
        auto* stack = new QVBoxLayout(empty);
        stack->setContentsMargins(0, 40, 0, 40);
        stack->setSpacing(8);
        stack->addWidget(
            symbolLabel(QStringLiteral("character.book.closed"), Theme::textSecondary(), 28, empty), 0,
            Qt::AlignHCenter);
        QLabel* title =
            label(L(QStringLiteral("glossary.empty.title")), 13, QFont::DemiBold, Theme::navy(), empty);
        title->setAlignment(Qt::AlignCenter);
        stack->addWidget(title);
        QLabel* subtitle = label(L(QStringLiteral("glossary.empty.subtitle")), 11, QFont::Normal,
                                 Theme::textSecondary(), empty);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        stack->addWidget(subtitle);
        m_list->addWidget(empty);
        return;
    }
    for (const GlossaryEntry& entry : entries) {
        // The callbacks capture the entry by value, because the loop variable refers into the
        // manager's list, which can change while the row is on screen.
        m_list->addWidget(new EntryRow(
            entry, [this, entry] { select(entry); }, [this, entry] { remove(entry); }, this));
    }
}

void GlossaryEditorView::retranslate()
{
    m_title->setText(L(QStringLiteral("glossary.title")));
    m_subtitle->setText(L(QStringLiteral("glossary.subtitle")));
    m_addButton->setText(L(QStringLiteral("glossary.action.add")));
    // The new text can need a different width, so the layout is told to ask for the size again.
    m_addButton->updateGeometry();
    m_fieldTitle->setText(L(QStringLiteral("glossary.field.term.title")));
    m_field->setPlaceholderText(L(QStringLiteral("glossary.field.term.placeholder")));
    // The accessible name is read back from the placeholder, so it has to follow the line that
    // sets it.
    m_field->setAccessibleName(m_field->placeholderText());
    m_cancel->setText(L(QStringLiteral("glossary.action.cancel")));
    m_save->setText(L(QStringLiteral("glossary.action.save")));
    m_save->updateGeometry();
    m_tip->setText(L(QStringLiteral("glossary.tip.edit_in_history")));
    // The count, the captions and the empty state take their translated text when they are built,
    // so they are rebuilt for a new language.
    rebuildList();
}

GlossaryView::GlossaryView(GlossaryManager& manager, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new GlossaryEditorView(manager, this);
    layout->addWidget(m_editor);
}
