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

QFont pixelFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent);
QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixelSize, QWidget* parent);
// A single-line field in a rounded hairline border on `background`; `padding` is vertical, horizontal.
QLineEdit* textField(const QColor& background, QSize padding, QWidget* parent);
// A borderless button in the secondary text colour, as Cancel is drawn.
QPushButton* plainTextButton(QWidget* parent);
// A borderless, unpadded semibold button in the brand blue, as a link inside a line of text.
QPushButton* linkButton(int pixelSize, QWidget* parent);
// A frameless, vertically scrolling column on the window background; `column` receives its layout.
QScrollArea* scrollingColumn(QWidget* parent, int margin, int spacing, QVBoxLayout** column);
// Removes and deletes every item of a layout, widgets included.
void clear(QLayout* layout);

} // namespace Widgets
