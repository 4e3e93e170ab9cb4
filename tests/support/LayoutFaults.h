#pragma once

#include <QStringList>

class QWidget;

// What a reader of a screen cannot see whole, found in the widgets as they are laid out and drawn:
// a page wider than the column of its scroll area, a label narrower or shorter than its text, a text
// a widget had to cut when it painted itself, a label or button reaching outside a widget that holds
// it, two widgets of one layout on top of each other, and a control placed by hand over a text or
// picture of the page. One line per fault, naming the widget and its text; empty when there is none.
namespace LayoutFaults {

// Draws `root` first (whole pages of scroll areas included), so painted texts are measured as shown.
QStringList of(QWidget& root);

} // namespace LayoutFaults
