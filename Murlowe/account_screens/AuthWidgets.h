#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Small pieces shared by the sign-in screen's blocks.
namespace AuthWidgets {

// The one-line field of the sign-in forms: navy text at 12, 11 × 10 inset, white, a hairline
// rounded border of radius 9; the whole box takes clicks and shows the text cursor.
QLineEdit* inputField(QWidget* parent);
// A chrome-less text button (links, "back").
QPushButton* linkButton(int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent);
// A bold navy title over a secondary subtitle, both centred and wrapped, shown as plain text.
QVBoxLayout* heading(int titlePixelSize, int spacing, QWidget* parent, QLabel*& title, QLabel*& subtitle);

} // namespace AuthWidgets
