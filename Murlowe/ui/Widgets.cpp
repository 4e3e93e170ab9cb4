/*
 * Builds stock Qt widgets with the app's fonts and colours already applied, and empties layouts
 * for rebuilding. The makers share pixelFont() and take most colours from Theme, often through a
 * style sheet. Each returned widget belongs to the parent passed in; with a null parent the caller
 * owns it.
 */
#include "Murlowe/ui/Widgets.h"

#include "Murlowe/ui/Theme.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Widgets {

void fillBackground(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    // The palette alone is not enough: a plain child widget shows its parent's background unless
    // it is told to fill its own.
    widget.setAutoFillBackground(true);
}

QFont pixelFont(int pixelSize, QFont::Weight weight)
{
    // Starts from the application's default font, so the family stays and only size and weight
    // change.
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(pixelFont(pixelSize, weight));
    // A style sheet, since a palette set here may be overridden by the parent a row is put into.
    result->setStyleSheet(QStringLiteral("color: %1;").arg(styleColor(color)));
    return result;
}

QString styleColor(const QColor& color)
{
    // Red, green and blue go from 0 to 255 but alpha from 0 to 1: an opaque QColor(46, 107, 255)
    // gives "rgba(46, 107, 255, 1)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixelSize, QWidget* parent)
{
    auto* result = new QLabel(parent);
    // The symbol is rendered for the parent's pixel ratio at this moment; without a parent it gets
    // a ratio of 1.
    result->setPixmap(Theme::symbol(symbol, color, pixelSize, parent ? parent->devicePixelRatioF() : 1.0));
    result->setFixedSize(pixelSize, pixelSize);
    return result;
}

QLineEdit* textField(const QColor& background, QSize padding, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFont(pixelFont(13));
    // A style sheet's padding names the vertical value first, hence height before width: QSize(10,
    // 6) becomes "padding: 6px 10px".
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; "
                                        "border-radius: 8px; padding: %4px %5px; }")
                             .arg(Theme::navy().name(), background.name(), Theme::hairline().name())
                             .arg(padding.height())
                             .arg(padding.width()));
    return field;
}

QPushButton* plainTextButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFont(pixelFont(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 7px 12px; }")
                              .arg(Theme::textSecondary().name()));
    return button;
}

QPushButton* linkButton(int pixelSize, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(pixelFont(pixelSize, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                              .arg(Theme::brandBlue().name()));
    return button;
}

QScrollArea* scrollingColumn(QWidget* parent, int margin, int spacing, QVBoxLayout** column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls on the page, which scroll into view; the page itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the content follow the viewport's width, which is why the horizontal bar can be off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    fillBackground(*content, Theme::windowBackground());
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(margin, margin, margin, margin);
    (*column)->setSpacing(spacing);
    // The scroll area takes ownership of the content, and the layout is in place before that, as
    // setWidget() expects. The caller can go on filling it through `column`.
    scroll->setWidget(content);
    return scroll;
}

void clear(QLayout* layout)
{
    // Taking item 0 shifts the rest down, and takeAt() returns null once the layout is empty.
    // `layout` itself must not be null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clear(inner);
        // For a widget this frees only the layout's wrapper, but a nested layout is its own item,
        // so this deletes the layout and has to follow the recursive call.
        delete item;
    }
}

} // namespace Widgets
