#include "Murlowe/ui/ToastOverlay.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int kInset = 16;

// The text cut to two lines of `width`, the second ending in "…" when more would follow; the cut is
// noted on `owner`.
QString twoLines(QWidget& owner, const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QTextLine> lines;
    while (lines.size() < 3) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    DrawnText::noteCut(owner, text, lines.size() > 2);
    if (lines.size() <= 2)
        return text;
    const QString first = text.mid(lines[0].textStart(), lines[0].textLength());
    const QString rest = text.mid(lines[1].textStart());
    return first + QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width);
}

QPushButton* plainButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The keyboard reaches the notice's undo and close; a click does not take the focus there.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

ToastBubble::ToastBubble(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(14, 14);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_message = new QLabel(this);
    QFont messageFont = m_message->font();
    messageFont.setPixelSize(12);
    messageFont.setWeight(QFont::Medium);
    m_message->setFont(messageFont);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_message, 1, Qt::AlignVCenter);

    m_action = plainButton(this);
    QFont actionFont = m_action->font();
    actionFont.setPixelSize(11);
    actionFont.setWeight(QFont::Black);
    m_action->setFont(actionFont);
    m_action->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,64);"
                                           " border: none; border-radius: 9px; padding: 4px 9px; }"));
    row->addSpacing(2);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, &ToastBubble::actionPressed);

    m_close = plainButton(this);
    m_close->setIcon(QIcon(Theme::symbol(QStringLiteral("xmark"), QColor(255, 255, 255, 191), 9, 2.0)));
    m_close->setIconSize(QSize(9, 9));
    m_close->setFixedSize(13, 13);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    row->addSpacing(4);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QPushButton::clicked, this, &ToastBubble::closePressed);

    setShadow(true);
}

void ToastBubble::setShadow(bool on)
{
    if (!on) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

void ToastBubble::setToast(const Toast& toast)
{
    switch (toast.kind) {
    case Toast::Kind::Error:
        m_iconName = QStringLiteral("exclamationmark.triangle.fill");
        m_background = colorFromHex(0xDC2626);
        break;
    case Toast::Kind::Info:
        m_iconName = QStringLiteral("info.circle.fill");
        m_background = Theme::navy();
        break;
    case Toast::Kind::Success:
        m_iconName = QStringLiteral("checkmark.circle.fill");
        m_background = colorFromHex(0x16A34A);
        break;
    }
    m_icon->setPixmap(Theme::symbol(m_iconName, Qt::white, 14, devicePixelRatioF()));
    m_action->setVisible(toast.action.has_value());
    m_action->setText(toast.action ? toast.action->label : QString());
    // Named in the language of the moment, as the notice's message is.
    m_close->setAccessibleName(L(QStringLiteral("toast.close")));

    // Whatever the row leaves of the 380-pixel slot is the message's; it never wraps past two lines.
    m_message->clear();
    m_message->setFixedWidth(0);
    layout()->activate();
    const int available = kMaximumWidth - layout()->sizeHint().width();
    m_shownMessage = twoLines(*m_message, toast.message, m_message->font(), available);
    m_message->setText(m_shownMessage);
    const int natural = QFontMetrics(m_message->font()).horizontalAdvance(toast.message);
    m_message->setFixedWidth(qMin(natural + 1, available));
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->width()));
    adjustSize();
    update();
}

void ToastBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, m_background);
}

ToastOverlay::ToastOverlay(ToastCenter& center, QWidget* host) : QWidget(host), m_center(center), m_host(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_NoSystemBackground);
    m_bubble = new ToastBubble(this);
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(220);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_slide, &QPropertyAnimation::finished, this, &ToastOverlay::settle);
    connect(m_bubble, &ToastBubble::actionPressed, this, [this] { m_center.performAction(); });
    connect(m_bubble, &ToastBubble::closePressed, this, [this] { m_center.dismiss(); });
    connect(&m_center, &ToastCenter::currentChanged, this, &ToastOverlay::showCurrent);
    host->installEventFilter(this);
    hide();
    // A notice posted before the window opened still shows for the rest of its time.
    showCurrent();
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A window made while a notice is up lays its content out only as it first shows: the notice
    // follows the content's size from then on, not the size it had when it was made.
    if (watched == m_host && event->type() == QEvent::Resize && !m_shownId.isNull() &&
        m_slide->state() != QAbstractAnimation::Running)
        place();
    return QWidget::eventFilter(watched, event);
}

QRect ToastOverlay::restingGeometry() const
{
    // A slot 380 wide (less in a narrow window) whose bottom and trailing edges are 16 inside the
    // window; the bubble sits centred in it. At the foot of the window, as desktop notices show,
    // it leaves a screen's title and header row (the history's count and clear-all) in view.
    const int hostWidth = m_host ? m_host->width() : 0;
    const int hostHeight = m_host ? m_host->height() : 0;
    const int slotWidth = qMin(ToastBubble::kMaximumWidth, qMax(0, hostWidth - 2 * kInset));
    const int slotLeft = hostWidth - kInset - slotWidth;
    const QSize bubble = m_bubble->size();
    return {slotLeft + (slotWidth - bubble.width()) / 2, hostHeight - kInset - bubble.height(),
            bubble.width(), bubble.height()};
}

void ToastOverlay::place()
{
    // The overlay is just large enough for the bubble and its shadow.
    const QRect resting = restingGeometry();
    setGeometry(resting.adjusted(-12, -12, 12, 16));
    m_bubble->move(12, 12);
}

void ToastOverlay::settle()
{
    // Qt draws one effect per widget and nested effects fight over the painter: the bubble wears
    // its shadow at rest and borrows an opacity effect only while it moves.
    m_bubble->setShadow(true);
    if (!m_center.current())
        hide();
}

void ToastOverlay::animate(bool coming)
{
    m_slide->stop();
    const QPoint resting = pos();
    const QPoint below(resting.x(), m_host ? m_host->height() : resting.y() + height());
    auto* opacity = new QGraphicsOpacityEffect(m_bubble);
    m_bubble->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity", opacity);
    fade->setDuration(220);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(coming ? 0.0 : 1.0);
    fade->setEndValue(coming ? 1.0 : 0.0);
    m_slide->setStartValue(coming ? below : resting);
    m_slide->setEndValue(coming ? resting : below);
    fade->start();
    m_slide->start();
}

void ToastOverlay::showCurrent()
{
    const auto& current = m_center.current();
    const bool wasShown = !m_shownId.isNull();
    if (!current) {
        m_shownId = QUuid();
        if (!wasShown)
            return;
        if (m_animated)
            animate(false);
        else
            hide();
        return;
    }
    m_shownId = current->id;
    m_bubble->setToast(*current);
    place();
    raise();
    show();
    // A replacement reuses the bubble where it is; only coming and going move it. A host not on
    // screen yet has no size to slide in from.
    if (wasShown || !m_animated || !m_host || !m_host->isVisible()) {
        m_slide->stop();
        settle();
        return;
    }
    animate(true);
}
