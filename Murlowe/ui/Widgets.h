#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

class QLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The app's look for the stock Qt widgets every screen builds: fonts by pixel size, coloured
// labels and symbols, fields, text and link buttons, scrolling columns.
namespace Widgets {

// Paints `widget`'s own background in `color` (the window background of a page or sheet, a hairline).
void fillBackground(QWidget& widget, const QColor& color);
QFont pixelFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent);
// The CSS form of `color`, alpha included, for a style sheet.
QString styleColor(const QColor& color);
QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixelSize, QWidget* parent);
// A single-line field in a rounded hairline border on `background`; `padding` is vertical, horizontal.
QLineEdit* textField(const QColor& background, QSize padding, QWidget* parent);
// A borderless button in the secondary text colour, as Cancel is drawn.
QPushButton* plainTextButton(QWidget* parent);
// A borderless, unpadded semibold button in the brand blue, as a link inside a line of text.
QPushButton* linkButton(int pixelSize, QWidget* parent);
// A frameless, vertically scrolling column on the window background; `column` receives its layout.
QScrollArea* scrollingColumn(QWidget* parent, int margin, int spacing, QVBoxLayout** column);
// Empties a layout that is rebuilt, nested layouts included. Its widgets are hidden at once, so no
// frame shows old and new together, and deleted at the next turn, since the rebuild may run inside
// one of their clicks.
void clear(QLayout* layout);

} // namespace Widgets
