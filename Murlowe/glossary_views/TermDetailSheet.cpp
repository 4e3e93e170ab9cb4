/*
 * Shows one glossary term with its variants and lets the user add or remove variants or delete the
 * term. The sheet keeps the entry it was opened with, but looks up the manager's current one
 * through live() whenever it needs variants or an id. Edits go to the manager, and its
 * entriesChanged signal brings them back through refresh(), which rebuilds the variant rows.
 * Deletion takes two steps, with an overlay in between, and ends by calling m_onClose; the sheet
 * never closes itself.
 */
#include "Murlowe/glossary_views/TermDetailSheet.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/RoundedPanel.h"
#include "Murlowe/ui/SymbolButton.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Widgets;

namespace {

const QColor kDestructive = colorFromHex(0xC2410C);

// The sheet's top bar: white, ruled off from the content below by a hairline.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::cardBackground());
        // Painted after the background, over its lowest pixel row: in a bar 48 high, that is y =
        // 47.
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::hairline());
    }
};

// A white rounded panel in a hairline border.
RoundedPanel* cardPanel(double radius, QWidget* parent)
{
    return new RoundedPanel(radius, Theme::cardBackground(), Theme::hairline(), parent);
}

// The tile behind the term's symbol, filled with the soft accent.
class Tile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, Theme::accentSoft(QRectF(rect())));
        const int side = 22;
        // Centres the symbol: in the 48-pixel tile it starts at (48 - 22) / 2 = 13 on both axes.
        // Passing the device pixel ratio lets the pixmap match the screen's density.
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                           Theme::symbol(QStringLiteral("character.book.closed.fill"), Theme::brandBlue(),
                                         side, devicePixelRatioF()));
    }
};

// Dims the sheet behind the delete confirmation.
class Scrim : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colorFromHex(0x13205A, 0.25)); }
};

QLabel* caption(QWidget* parent)
{
    QLabel* result = label(QString(), 10, QFont::Bold, Theme::textSecondary(), parent);
    // font() gives read-only access, so the spacing is changed on a copy and set back.
    QFont spaced = result->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    result->setFont(spaced);
    return result;
}

} // namespace

TermDetailSheet::TermDetailSheet(GlossaryManager& manager, GlossaryEntry entry, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent), m_manager(manager), m_entry(std::move(entry)), m_onClose(std::move(onClose))
{
    setFixedSize(kSize);
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(this, 20, 18, &column);
    column->addWidget(buildTermCard());
    column->addWidget(buildVariantsSection());
    column->addStretch(1);
    layout->addWidget(scroll, 1);

    // The overlay is a child of the sheet but in none of its layouts, so it can cover the other
    // content instead of taking up room beside it.
    m_confirmation = buildConfirmation();

    connect(&m_manager, &GlossaryManager::entriesChanged, this, &TermDetailSheet::refresh);
    followLanguage(this, &TermDetailSheet::retranslate);
    // Fills the labels that were built empty and ends in refresh(), which creates the first
    // variant rows. All build methods must have run by now.
    retranslate();
}

QWidget* TermDetailSheet::buildHeader()
{
    auto* header = new HeaderBar(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(6);

    auto* back = new QPushButton(header);
    back->setObjectName(QStringLiteral("termSheet.back"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    auto* backRow = new QHBoxLayout(back);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->setSpacing(4);
    backRow->addWidget(symbolLabel(QStringLiteral("chevron.left"), Theme::brandBlue(), 14, back));
    m_backLabel = label(QString(), 14, QFont::Bold, Theme::navy(), back);
    // The label lies on top of the button, so it has to pass the mouse on for a click on the text
    // to count as a click on the button.
    m_backLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    backRow->addWidget(m_backLabel);
    // m_onClose is called without a check here and below, so the creator must pass a real
    // function; calling an empty std::function throws.
    connect(back, &QPushButton::clicked, this, [this] { m_onClose(); });
    m_back = back;
    row->addWidget(back);
    row->addStretch(1);

    auto* remove = new SymbolButton(QStringLiteral("trash"), kDestructive, 16, header);
    remove->setObjectName(QStringLiteral("termSheet.delete"));
    // This only asks for confirmation; the term is deleted from the overlay's own button.
    connect(remove, &SymbolButton::clicked, this, [this] { setDeleteConfirmShown(true); });
    m_deleteButton = remove;
    row->addWidget(remove);

    auto* close = new SymbolButton(QStringLiteral("xmark.circle.fill"), Theme::textSecondary(), 18, header);
    close->setObjectName(QStringLiteral("termSheet.close"));
    connect(close, &SymbolButton::clicked, this, [this] { m_onClose(); });
    m_closeButton = close;
    row->addWidget(close);
    return header;
}

QWidget* TermDetailSheet::buildTermCard()
{
    auto* card = cardPanel(14, this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto* tile = new Tile(card);
    tile->setFixedSize(48, 48);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout();
    stack->setSpacing(3);
    m_termCaption = caption(card);
    stack->addWidget(m_termCaption);
    // The term is written once, from the entry the sheet was opened with. Neither refresh() nor
    // retranslate() changes it.
    QLabel* term = label(m_entry.term, 22, QFont::Bold, Theme::navy(), card);
    term->setObjectName(QStringLiteral("termSheet.term"));
    term->setTextInteractionFlags(Qt::TextSelectableByMouse);
    term->setTextFormat(Qt::PlainText);
    term->setWordWrap(true);
    stack->addWidget(term);
    m_provenance = label(QString(), 11, QFont::Normal, Theme::textSecondary(), card);
    m_provenance->setObjectName(QStringLiteral("termSheet.provenance"));
    stack->addWidget(m_provenance);
    row->addLayout(stack, 1);
    return card;
}

QWidget* TermDetailSheet::buildVariantsSection()
{
    auto* section = new QWidget(this);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(6);
    heading->addWidget(symbolLabel(QStringLiteral("waveform"), Theme::brandBlue(), 13, section));
    m_variantsHeader = caption(section);
    heading->addWidget(m_variantsHeader);
    heading->addStretch(1);
    m_variantsCount = label(QString(), 11, QFont::Normal, Theme::textSecondary(), section);
    m_variantsCount->setObjectName(QStringLiteral("termSheet.count"));
    heading->addWidget(m_variantsCount);
    stack->addLayout(heading);

    m_hint = label(QString(), 11, QFont::Normal, Theme::textSecondary(), section);
    m_hint->setWordWrap(true);
    stack->addWidget(m_hint);

    auto* addRow = new QHBoxLayout();
    addRow->setSpacing(8);
    m_newVariant = textField(Theme::cardBackground(), QSize(10, 7), section);
    m_newVariant->setObjectName(QStringLiteral("termSheet.field"));
    // m_addButton is created a few lines below, so the field's text must not change before that.
    // The handler reads the member when it runs, not when it is connected.
    connect(m_newVariant, &QLineEdit::textChanged, this, [this] { m_addButton->setEnabled(canAdd()); });
    // Return reaches addVariant() even while the button is disabled, so addVariant() checks
    // canAdd() again.
    connect(m_newVariant, &QLineEdit::returnPressed, this, &TermDetailSheet::addVariant);
    addRow->addWidget(m_newVariant, 1);
    m_addButton = new CapsuleButton(QString(), 12, QSize(14, 7), section);
    m_addButton->setObjectName(QStringLiteral("termSheet.add"));
    connect(m_addButton, &CapsuleButton::clicked, this, &TermDetailSheet::addVariant);
    addRow->addWidget(m_addButton);
    stack->addLayout(addRow);

    m_rows = new QVBoxLayout();
    m_rows->setSpacing(6);
    stack->addLayout(m_rows);
    return section;
}

QWidget* TermDetailSheet::buildConfirmation()
{
    auto* scrim = new Scrim(this);
    scrim->setObjectName(QStringLiteral("termSheet.confirmation"));
    scrim->setGeometry(rect());
    auto* outer = new QVBoxLayout(scrim);
    outer->setContentsMargins(40, 0, 40, 0);
    auto* dialog = cardPanel(14, scrim);
    auto* stack = new QVBoxLayout(dialog);
    stack->setContentsMargins(20, 20, 20, 16);
    stack->setSpacing(16);
    m_confirmTitle = label(QString(), 14, QFont::DemiBold, Theme::navy(), dialog);
    m_confirmTitle->setWordWrap(true);
    m_confirmTitle->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_confirmTitle);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = plainTextButton(dialog);
    cancel->setObjectName(QStringLiteral("termSheet.confirm.cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { setDeleteConfirmShown(false); });
    m_confirmCancel = cancel;
    buttons->addWidget(cancel);
    auto* confirm = new QPushButton(dialog);
    confirm->setObjectName(QStringLiteral("termSheet.confirm.delete"));
    confirm->setFont(pixelFont(12, QFont::DemiBold));
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setStyleSheet(QStringLiteral("QPushButton { border: none; color: white; background: %1; "
                                          "border-radius: 14px; padding: 7px 14px; }")
                               .arg(kDestructive.name()));
    connect(confirm, &QPushButton::clicked, this, [this] {
        // The overlay is put away first, because deleteTerm() ends by asking the owner to close
        // the sheet.
        setDeleteConfirmShown(false);
        deleteTerm();
    });
    m_confirmDelete = confirm;
    buttons->addWidget(confirm);
    stack->addLayout(buttons);
    outer->addStretch(1);
    outer->addWidget(dialog);
    outer->addStretch(1);
    scrim->hide();
    return scrim;
}

// Finds the manager's current entry for this sheet, by id or by term without regard to case. The
// term covers an entry whose id has changed: opened as id 1 with "Qt", it is still found when the
// list holds "qt" under id 7. The first entry in list order that fits either way is taken, and the
// result is a copy, so it stays valid when the list changes.
std::optional<GlossaryEntry> TermDetailSheet::live() const
{
    const QList<GlossaryEntry>& entries = m_manager.entries();
    const QString term = Unicode::lowercased(m_entry.term);
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const GlossaryEntry& entry) {
        return entry.id == m_entry.id || Unicode::lowercased(entry.term) == term;
    });
    if (found == entries.cend())
        return std::nullopt;
    return *found;
}

QStringList TermDetailSheet::variants() const
{
    const auto entry = live();
    // When the entry has left the list, the variants known at opening are used, so the sheet still
    // has something to show until it is closed.
    return entry ? entry->variants : m_entry.variants;
}

QString TermDetailSheet::currentId() const
{
    const auto entry = live();
    // Looked up for each action instead of being remembered, so that removals and deletion use the
    // id the manager holds now. The id from opening serves only when no entry matches.
    return entry ? entry->id : m_entry.id;
}

QString TermDetailSheet::provenanceLabel() const
{
    // The origin is worked out from the variants, not stored: adding the first variant switches
    // the label from addition to misrecognition, and removing the last one switches it back.
    return L(variants().isEmpty() ? QStringLiteral("glossary.provenance.addition")
                                  : QStringLiteral("glossary.provenance.misrecognition"));
}

bool TermDetailSheet::canAdd() const
{
    // Compared trimmed and in lower case. For the term "Qt" with the variant "cute", typing " qt "
    // or "Cute" is refused, while "cutie" is accepted.
    const QString candidate = Unicode::lowercased(Unicode::trimmedSpacesAndTabs(m_newVariant->text()));
    if (candidate.isEmpty() || candidate == Unicode::lowercased(m_entry.term))
        return false;
    const QStringList known = variants();
    return std::none_of(known.cbegin(), known.cend(),
                        [&](const QString& variant) { return Unicode::lowercased(variant) == candidate; });
}

void TermDetailSheet::addVariant()
{
    // The text is taken before the field is cleared, and keeps the case the user typed; lower case
    // is used only for comparing.
    const QString variant = Unicode::trimmedSpacesAndTabs(m_newVariant->text());
    if (!canAdd())
        return;
    // Clearing emits textChanged, which disables the add button through canAdd().
    m_newVariant->clear();
    // Adding names the entry by its term, whereas removal and deletion go by the current id.
    m_manager.addVariant(m_entry.term, variant);
}

void TermDetailSheet::removeVariant(const QString& variant)
{
    m_manager.removeVariant(currentId(), variant);
}

void TermDetailSheet::deleteTerm()
{
    m_manager.deleteTerm(currentId());
    // The owner closes the sheet whether or not a matching entry was still in the list.
    m_onClose();
}

void TermDetailSheet::setDeleteConfirmShown(bool shown)
{
    m_deleteConfirmShown = shown;
    // No layout manages the overlay, so it is fitted to the sheet by hand each time, and raised to
    // lie above widgets added since it was built.
    m_confirmation->setGeometry(rect());
    m_confirmation->setVisible(shown);
    if (shown)
        m_confirmation->raise();
}

void TermDetailSheet::refresh()
{
    // One lookup serves the count, the empty state and the rows, so they agree with each other.
    const QStringList current = variants();
    m_provenance->setText(provenanceLabel());
    m_variantsCount->setText(QString::number(current.size()));
    m_variantsCount->setVisible(!current.isEmpty());
    // The answer can change without typing: if the word in the field has just become a variant,
    // the button must go off. The typed text itself is left alone.
    m_addButton->setEnabled(canAdd());

    clear(m_rows);
    if (current.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("termSheet.empty"));
        auto* stack = new QVBoxLayout(empty);
        stack->setContentsMargins(0, 18, 0, 18);
        stack->setSpacing(8);
        stack->addWidget(symbolLabel(QStringLiteral("waveform.slash"), Theme::textSecondary(), 22, empty), 0,
                         Qt::AlignHCenter);
        QLabel* text = label(L(QStringLiteral("term_detail.variants.empty")), 12, QFont::Normal,
                             Theme::textSecondary(), empty);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        stack->addWidget(text);
        m_rows->addWidget(empty);
        return;
    }
    for (const QString& variant : current) {
        auto* row = cardPanel(10, this);
        row->setObjectName(QStringLiteral("termSheet.variant"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        line->setSpacing(10);
        line->addWidget(symbolLabel(QStringLiteral("quote.opening"), Theme::textSecondary(), 12, row));
        QLabel* text = label(variant, 13, QFont::Normal, Theme::navy(), row);
        // Variants are shown literally, so one that contains markup is not rendered as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(text, 1);
        QColor faded = Theme::textSecondary();
        faded.setAlphaF(0.6);
        auto* remove = new SymbolButton(QStringLiteral("xmark.circle.fill"), faded, 16, row);
        remove->setToolTip(L(QStringLiteral("term_detail.variant.remove")));
        // The variant is captured by value, because the loop variable refers to a local list that
        // is gone by the time the button is clicked.
        connect(remove, &SymbolButton::clicked, this, [this, variant] { removeVariant(variant); });
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
}

void TermDetailSheet::retranslate()
{
    m_backLabel->setText(L(QStringLiteral("term_detail.title")));
    // QPushButton does not take its size from a layout placed inside it, so the button is fixed to
    // that layout's hint, and again after each change of text. This must come after the label is
    // set.
    m_back->setFixedSize(m_back->layout()->sizeHint());
    m_deleteButton->setToolTip(L(QStringLiteral("glossary.action.delete")));
    m_closeButton->setToolTip(L(QStringLiteral("common.close")));
    m_termCaption->setText(L(QStringLiteral("term_detail.term.label")));
    m_variantsHeader->setText(L(QStringLiteral("term_detail.variants.header")));
    m_hint->setText(L(QStringLiteral("term_detail.variants.hint")));
    m_newVariant->setPlaceholderText(L(QStringLiteral("term_detail.variant.placeholder")));
    m_newVariant->setAccessibleName(m_newVariant->placeholderText());
    m_addButton->setText(L(QStringLiteral("term_detail.variant.add")));
    m_addButton->updateGeometry();
    m_confirmTitle->setText(L(QStringLiteral("term_detail.delete.confirm.title")));
    m_confirmCancel->setText(L(QStringLiteral("common.cancel")));
    m_confirmDelete->setText(L(QStringLiteral("term_detail.delete.confirm.action")));
    // The origin label, the empty state and the tooltips on the rows are translated as refresh()
    // builds them, so it has to run for a language change too.
    refresh();
}
