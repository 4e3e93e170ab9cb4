#include "Murlowe/ui/Widgets.h"

#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"

#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Widgets {

QFont pixelFont(int pixelSize, QFont::Weight weight)
{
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
    result->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(color.blue())
                              .arg(color.alphaF()));
    return result;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixelSize, QWidget* parent)
{
    auto* result = new QLabel(parent);
    result->setPixmap(Theme::symbol(symbol, color, pixelSize, parent ? parent->devicePixelRatioF() : 1.0));
    result->setFixedSize(pixelSize, pixelSize);
    return result;
}

QLineEdit* textField(const QColor& background, QSize padding, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFont(pixelFont(13));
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
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Theme::windowBackground());
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(margin, margin, margin, margin);
    (*column)->setSpacing(spacing);
    scroll->setWidget(content);
    return scroll;
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide(); // gone from view at once, though deleted on a later turn
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clear(inner);
        delete item;
    }
}

} // namespace Widgets

namespace {
constexpr int kSymbolGap = 6;
}

CapsuleButton::CapsuleButton(QString symbol, int textPixelSize, QSize padding, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_padding(padding)
{
    setFont(Widgets::pixelFont(textPixelSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // A capsule, however tall.
    KeyboardFocus::setRingShape(*this, 1000);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * m_padding.width();
    if (!m_symbol.isEmpty())
        width += font().pixelSize() + 1 + kSymbolGap;
    return {width, metrics.height() + 2 * m_padding.height()};
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath path;
    path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    if (isEnabled())
        painter.fillPath(path, Theme::accent(shape));
    else
        painter.fillPath(path, Theme::hairline());

    QRect content = rect().adjusted(m_padding.width(), 0, -m_padding.width(), 0);
    if (!m_symbol.isEmpty()) {
        const int side = font().pixelSize() + 1;
        const QPixmap icon = Theme::symbol(m_symbol, Qt::white, side, devicePixelRatioF());
        painter.drawPixmap(QRect(content.left(), (height() - side) / 2, side, side), icon);
        content.setLeft(content.left() + side + kSymbolGap);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
}

SymbolButton::SymbolButton(QString symbol, QColor color, int pixelSize, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(std::move(color)), m_pixelSize(pixelSize)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    return {m_pixelSize + 8, m_pixelSize + 8};
}

bool SymbolButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap icon = Theme::symbol(m_symbol, m_color, m_pixelSize, devicePixelRatioF());
    painter.drawPixmap(
        QRect((width() - m_pixelSize) / 2, (height() - m_pixelSize) / 2, m_pixelSize, m_pixelSize), icon);
}
