/*
 * Walks a widget tree and reports, as readable strings, where its layout cuts texts, overlaps
 * widgets or covers content. Painting comes first, because the check of drawn texts depends on it;
 * then each check appends to one shared list, and repeated strings are dropped at the end. The
 * geometry checks compare the size a widget has with the size its content needs, or its rectangle
 * with those of its holders and neighbours.
 */
#include "tests/support/LayoutFaults.h"

#include "Murlowe/ui/DrawnText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <algorithm>

namespace {

// Gives the class, the object name if set, and the text on one line: a QLabel named title that
// says Hello becomes QLabel title "Hello". A button with only an icon is told by its accessible
// name.
QString describe(const QWidget& widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    if (text.isEmpty())
        text = widget.accessibleName();
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        name += u' ' + widget.objectName();
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text.simplified() + u'"';
}

// Shown as far as its own flags go: a page out of a scroll area's view still counts.
bool shown(const QWidget& widget, const QWidget& root)
{
    // isHidden() knows only a widget's own flag, so the ancestors are asked too. The root's flag
    // is tested before the walk stops there: under a hidden root nothing counts as shown.
    for (const QWidget* at = &widget; at; at = at->parentWidget()) {
        if (at->isHidden())
            return false;
        if (at == &root)
            return true;
    }
    return true;
}

bool isViewport(const QWidget& widget)
{
    // A viewport is an ordinary child widget; only the area that is its parent can tell it apart.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget;
}

void pagesWiderThanTheirColumns(QWidget& root, QStringList& faults)
{
    for (QScrollArea* area : root.findChildren<QScrollArea*>()) {
        QWidget* page = area->widget();
        if (!page || !shown(*area, root))
            continue;
        const int column = area->viewport()->width();
        // The hint counts as well, since a page may stand narrower than its contents ask. With a
        // page 400 wide, a hint of 430 and a column of 420, 430 > 420 is a fault although the page
        // itself fits.
        const int needed = std::max(page->width(), page->minimumSizeHint().width());
        if (needed > column)
            faults << QStringLiteral("page wider than its column (%1 > %2): %3")
                          .arg(needed)
                          .arg(column)
                          .arg(describe(*page));
    }
}

void labelsTooSmallForTheirText(QWidget& root, QStringList& faults)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!shown(*label, root) || label->text().isEmpty())
            continue;
        // A wrapped label trades width for height, so the question is how high its text gets at
        // the width it has now. Text that needs 60 in a label 40 high loses its last lines.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                faults << QStringLiteral("text cut below (%1 > %2 high): %3")
                              .arg(needed)
                              .arg(label->height())
                              .arg(describe(*label));
            continue;
        }
        // Without wrapping, the hint covers the whole text plus margins, so falling short in
        // either direction cuts something.
        const QSize needed = label->minimumSizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            faults << QStringLiteral("text cut (needs %1 × %2, has %3 × %4): %5")
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(label->width())
                          .arg(label->height())
                          .arg(describe(*label));
    }
}

// A pop-up button shows its chosen entry in the field its style leaves beside the arrow, and cuts
// what does not fit there without a mark.
void comboBoxesTooSmallForTheirChoice(QWidget& root, QStringList& faults)
{
    for (QComboBox* combo : root.findChildren<QComboBox*>()) {
        if (!shown(*combo, root) || combo->currentText().isEmpty())
            continue;
        // The style works out the edit field from this option, so it must describe the combo box
        // as it stands: initFrom() brings the rectangle, direction and state, and the combo's own
        // members are filled in by hand.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->currentText();
        option.frame = true;
        const int room =
            combo->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                .width();
        // Only the current choice is measured; longer entries in the list are not reported until
        // one is chosen.
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
        if (needed > room)
            faults << QStringLiteral("choice cut (needs %1, has %2): %3")
                          .arg(needed)
                          .arg(room)
                          .arg(describe(*combo) + QStringLiteral(" \"") + combo->currentText() + u'"');
    }
}

void textsCutWhenDrawn(QWidget& root, QStringList& faults)
{
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren() leaves out the root, which may draw texts of its own.
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (!shown(*widget, root))
            continue;
        for (const QString& text : DrawnText::cutTexts(*widget))
            faults << QStringLiteral("text cut when drawn: %1 \"%2\"")
                          .arg(QString::fromLatin1(widget->metaObject()->className()), text.simplified());
    }
}

// A label or button is cut by whatever holds it, up to the view of a scroll area, which cuts only
// across: its page scrolls up and down, and what holds the view holds no more of the page.
void textsOutsideWhatHoldsThem(QWidget& root, QStringList& faults)
{
    QList<QWidget*> texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label;
    // A button that names nothing draws no text (the power button's glow reaches out by design).
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty() || !button->accessibleName().isEmpty())
            texts << button;
    for (QWidget* widget : std::as_const(texts)) {
        // A window is not clipped by its parent widget, so a dialog or popup in the tree has no
        // holder to reach out of.
        if (!shown(*widget, root) || widget->isWindow())
            continue;
        for (QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
            // The widget's rectangle is moved into each holder's coordinates in turn. QRect's
            // right() is the last column inside: a widget 100 wide at x 20 ends at 119, past the
            // 109 of a holder 110 wide.
            const QRect inHolder(widget->mapTo(holder, QPoint(0, 0)), widget->size());
            const QRect bounds = holder->rect();
            const bool view = isViewport(*holder);
            const bool across = inHolder.left() < bounds.left() || inHolder.right() > bounds.right();
            const bool down = inHolder.top() < bounds.top() || inHolder.bottom() > bounds.bottom();
            if (across || (down && !view)) {
                faults << QStringLiteral("reaches outside %1: %2")
                              .arg(QString::fromLatin1(holder->metaObject()->className()), describe(*widget));
                // The nearest holder that cuts the widget is enough; going on would report the
                // same text again for the holders above.
                break;
            }
            if (view || holder == &root || holder->isWindow())
                break;
        }
    }
}

// Flattens nested layouts into one list. Their widgets are all children of the widget that owns
// the outer layout, so their geometries share one coordinate system and can be compared directly.
// Spacers are neither widget nor layout and drop out.
void collectItems(QLayout& layout, QList<QWidget*>& into)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget())
            into << widget;
        else if (QLayout* inner = item->layout())
            collectItems(*inner, into);
    }
}

void overlappingNeighbours(QWidget& root, QStringList& faults)
{
    QList<QWidget*> holders = root.findChildren<QWidget*>();
    holders.prepend(&root);
    for (QWidget* holder : std::as_const(holders)) {
        if (!holder->layout() || !shown(*holder, root))
            continue;
        QList<QWidget*> items;
        collectItems(*holder->layout(), items);
        // Hidden widgets take no part in the layout and may keep an old geometry, which would give
        // false overlaps.
        items.removeIf([](const QWidget* widget) { return widget->isHidden() || widget->size().isEmpty(); });
        // Starting at i + 1 compares each pair once and no widget with itself. Neighbours that
        // only touch are fine: 100 wide at x 0 and x 100, they cover 0 to 99 and 100 to 199.
        for (qsizetype i = 0; i < items.size(); ++i)
            for (qsizetype j = i + 1; j < items.size(); ++j)
                if (items[i]->geometry().intersects(items[j]->geometry()))
                    faults
                        << QStringLiteral("overlap: %1 and %2").arg(describe(*items[i]), describe(*items[j]));
    }
}

bool inLayout(QLayout& layout, const QWidget& widget)
{
    QList<QWidget*> items;
    collectItems(layout, items);
    return items.contains(&widget);
}

// Where a label draws its text or picture, or where a button is, in the window's coordinates.
QRect drawnArea(const QWidget& widget)
{
    QRect area = widget.rect();
    // A label is often much larger than what it shows, and covering its blank part does no harm. A
    // picture 100 wide centred in a room of 300 fills only 100 to 199. The picture's size is taken
    // in logical pixels, so 200 device pixels at a ratio of 2 count as 100.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QRect room = label->contentsRect();
        const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (!label->pixmap().isNull())
            area = QStyle::alignedRect(label->layoutDirection(), alignment,
                                       label->pixmap().deviceIndependentSize().toSize(), room);
        else
            area = label->fontMetrics().boundingRect(
                room, int(alignment) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
    }
    // Window coordinates let areas be compared between widgets that have different parents.
    return {widget.mapTo(widget.window(), area.topLeft()), area.size()};
}

bool isWithin(const QWidget& widget, const QWidget& other)
{
    // A widget lies over its own ancestors and descendants by nature, so such pairs are not
    // covering.
    return &widget == &other || other.isAncestorOf(&widget) || widget.isAncestorOf(&other);
}

// A control placed by hand over a page (outside the layout of the widget that holds it) leaves
// the page's texts and pictures uncovered.
void controlsOverTexts(QWidget& root, QStringList& faults)
{
    QList<QWidget*> drawn;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (!label->text().isEmpty() || !label->pixmap().isNull())
            drawn << label;
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            drawn << button;
    // A button that names nothing draws no text (the power button's glow reaches out by design).
    for (QAbstractButton* control : root.findChildren<QAbstractButton*>()) {
        const QWidget* holder = control->parentWidget();
        // Only a control left out of its holder's layout counts as placed by hand. One inside the
        // layout is compared with its neighbours by overlappingNeighbours(), and a holder without
        // a layout gives nothing to tell the two apart.
        if (!shown(*control, root) || control->text().isEmpty() || control->isWindow() || !holder ||
            !holder->layout() || inLayout(*holder->layout(), *control))
            continue;
        const QRect covered(control->mapTo(control->window(), QPoint(0, 0)), control->size());
        for (const QWidget* widget : std::as_const(drawn)) {
            if (!shown(*widget, root) || widget->size().isEmpty() || isWithin(*widget, *control))
                continue;
            if (covered.intersects(drawnArea(*widget)))
                faults
                    << QStringLiteral("covered: %1 lies over %2").arg(describe(*control), describe(*widget));
        }
    }
}

} // namespace

namespace LayoutFaults {

QStringList of(QWidget& root)
{
    // Painting is when a widget cuts its own texts; whole pages, so what is scrolled away counts.
    (void)root.grab();
    for (QScrollArea* area : root.findChildren<QScrollArea*>())
        if (QWidget* page = area->widget(); page && shown(*area, root))
            (void)page->grab();
    QStringList faults;
    pagesWiderThanTheirColumns(root, faults);
    labelsTooSmallForTheirText(root, faults);
    comboBoxesTooSmallForTheirChoice(root, faults);
    textsCutWhenDrawn(root, faults);
    textsOutsideWhatHoldsThem(root, faults);
    overlappingNeighbours(root, faults);
    controlsOverTexts(root, faults);
    // Two widgets with the same class, name and text can give the same string, which is then
    // listed once.
    faults.removeDuplicates();
    return faults;
}

} // namespace LayoutFaults
