#pragma once

#include <QAbstractButton>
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

// White text (and an optional symbol) on a capsule: the accent gradient while enabled, the
// hairline colour while disabled.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleButton(QString symbol, int textPixelSize, QSize padding, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QSize m_padding;
};

// A borderless button showing one symbol.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, QColor color, int pixelSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    // The tip also names the button for screen readers: it has no text of its own.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_pixelSize;
};
