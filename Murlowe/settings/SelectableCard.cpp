/*
 * Paints a card whose look is a single number, the selection from 0 to 1, and lets the symbols
 * inside the card follow that number. setSelected() starts an animation that stores each new
 * value, repaints the card and emits selectionLookChanged(); a CardSymbol listens to that signal
 * and reads selection() from its card while painting. The selected flag changes at once, while the
 * painted value lags behind it until the animation ends or finishAnimation() is called.
 */
#include "Murlowe/settings/SelectableCard.h"

#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 12;
constexpr double kRadius = 12;

} // namespace

void reserveLines(QLabel* label, int lines)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height is taken from the font the label has now, so a later change of font needs another
    // call. With a line spacing of 14, two lines take 28 pixels.
    label->setFixedHeight(QFontMetrics(label->font()).lineSpacing() * lines);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

SelectableCard::SelectableCard(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    KeyboardFocus::setRingShape(*this, kRadius);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_animation.setDuration(kSelectionAnimationMs);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selection = value.toDouble();
        update();
        emit selectionLookChanged();
    });
}

std::pair<QLabel*, QLabel*> SelectableCard::addTitleAndDescription(const QString& symbol, int pixelSize,
                                                                   int descriptionLines)
{
    m_body->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(new CardSymbol(symbol, pixelSize, *this, this), 0, Qt::AlignVCenter);
    auto* title = Widgets::label(QString(), pixelSize, QFont::Bold, Theme::navy(), this);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_body->addLayout(header);
    auto* description = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), this);
    reserveLines(description, descriptionLines);
    m_body->addWidget(description);
    return {title, description};
}

void SelectableCard::setSelected(bool selected)
{
    // Owners can call this on every refresh: an unchanged state does not restart the animation.
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_animation.stop();
    // Starts from the value now on screen, so a card deselected while at 0.4 fades from 0.4 to 0
    // without a jump.
    m_animation.setStartValue(m_selection);
    m_animation.setEndValue(selected ? 1.0 : 0.0);
    m_animation.start();
}

void SelectableCard::finishAnimation()
{
    m_animation.stop();
    m_selection = m_selected ? 1.0 : 0.0;
    update();
    emit selectionLookChanged();
}

// A button without a layout-aware size hint would collapse; the content decides.
QSize SelectableCard::sizeHint() const
{
    return m_body->sizeHint();
}

QSize SelectableCard::minimumSizeHint() const
{
    return m_body->minimumSize();
}

void SelectableCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the pen's width to keep the
    // outline inside the widget: at selection 1 the border is 1.5 and the inset 0.75.
    const double border = 1.0 + 0.5 * m_selection;
    const double inset = border / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, kRadius, kRadius);
    painter.fillPath(path, Theme::cardBackground());
    painter.setOpacity(m_selection);
    painter.fillPath(path, Theme::accentSoft(shape));
    painter.setOpacity(1);
    painter.setPen(QPen(Theme::blend(Theme::hairline(), Theme::brandBlue(), m_selection), border));
    painter.drawPath(path);
}

CardSymbol::CardSymbol(QString symbol, int pixelSize, const SelectableCard& card, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_pixelSize(pixelSize), m_card(card)
{
    setFixedSize(pixelSize + 2, pixelSize + 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&card, &SelectableCard::selectionLookChanged, this, qOverload<>(&QWidget::update));
}

void CardSymbol::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void CardSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRectF target((width() - m_pixelSize) / 2.0, (height() - m_pixelSize) / 2.0, m_pixelSize,
                        m_pixelSize);
    const double selection = m_card.selection();
    // The two layers cross-fade: at selection 0.25 the plain symbol is drawn at 0.75 and the
    // gradient one at 0.25.
    painter.setOpacity(1 - selection);
    painter.drawPixmap(target.topLeft(), Theme::symbol(m_symbol, Theme::textSecondary(), m_pixelSize, ratio));
    if (selection <= 0)
        return;
    // The gradient shows through the symbol's shape only.
    QPixmap tinted = Theme::symbol(m_symbol, Qt::white, m_pixelSize, ratio);
    if (tinted.isNull())
        return;
    {
        QPainter tint(&tinted);
        // SourceIn keeps the pixmap's alpha and replaces its colour, so the white symbol serves
        // only as a mask. The inner scope ends this painter before the pixmap is drawn.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        const QRectF area(0, 0, m_pixelSize, m_pixelSize);
        tint.fillRect(area, Theme::accent(area));
    }
    painter.setOpacity(selection);
    painter.drawPixmap(target.topLeft(), tinted);
}
