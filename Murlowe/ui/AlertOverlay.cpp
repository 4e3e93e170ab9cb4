/*
 * Builds a modal-looking question as a child widget laid over the whole parent window, without an
 * event loop of its own. The caller constructs it, connects to accepted() and rejected(), then
 * calls open(), which returns at once. Both buttons and Escape lead to finish(), which emits one
 * of the two signals and closes the overlay. An event filter on the parent keeps the overlay as
 * large as the window while it is open.
 */
#include "Murlowe/ui/AlertOverlay.h"

#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kDestructive = colorFromHex(0xC2410C);
constexpr int kCardWidth = 340;

QPushButton* filledButton(AlertOverlay::Action action, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFont(Widgets::pixelFont(12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    const QColor fill = action == AlertOverlay::Action::destructive ? kDestructive : Theme::brandBlue();
    // The focus border takes 2 pixels on each side and the padding gives up the same 2 (7 to 5, 16
    // to 14), so the button does not change size when focus moves.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: white; background: %1;"
                                         " border-radius: 14px; padding: 7px 16px; }"
                                         "QPushButton:focus { border: 2px solid %2; padding: 5px 14px; }")
                              .arg(fill.name(), Theme::navy().name()));
    return button;
}

} // namespace

// The parent is the top-level window of `over`, not `over` itself, so the dimming covers
// everything in the window. `over` must not be null.
AlertOverlay::AlertOverlay(QWidget* over, Texts texts, Action action) : QWidget(over->window())
{
    setObjectName(QStringLiteral("alertOverlay"));
    // Makes the close() in finish() delete the overlay; callers that keep a pointer must expect it
    // to go.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(4, 4, 4, 0);
    stack->setSpacing(10);
    m_title = Widgets::label(texts.title, 14, QFont::DemiBold, Theme::navy(), content);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    // Both texts are shown literally, so a name containing markup characters is not read as rich
    // text.
    m_title->setTextFormat(Qt::PlainText);
    stack->addWidget(m_title);
    m_message = Widgets::label(texts.message, 12, QFont::Normal, Theme::textSecondary(), content);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    // A hidden label takes no room in the layout, so a question without explanation leaves no gap.
    m_message->setVisible(!texts.message.isEmpty());
    stack->addWidget(m_message);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = Widgets::plainTextButton(content);
    m_cancel->setText(texts.cancel);
    m_cancel->setObjectName(QStringLiteral("alert.cancel"));
    m_cancel->setDefault(true);
    buttons->addWidget(m_cancel);
    m_action = filledButton(action, content);
    m_action->setText(texts.action);
    m_action->setObjectName(QStringLiteral("alert.action"));
    buttons->addWidget(m_action);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // The leading `::` is needed because the member card() hides the free function of that name.
    m_card = ::card(content, this);
    m_card->setFixedWidth(kCardWidth);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_action, &QPushButton::clicked, this, [this] { finish(true); });
    // No layout of the parent manages the overlay, so it has to follow the window's resizing
    // itself.
    parentWidget()->installEventFilter(this);
}

// Takes the window's present size, rises above its sibling widgets and becomes visible before
// Cancel is given the focus.
void AlertOverlay::open()
{
    setGeometry(parentWidget()->rect());
    raise();
    show();
    m_cancel->setFocus(Qt::OtherFocusReason);
}

QString AlertOverlay::titleText() const
{
    return m_title->text();
}

QString AlertOverlay::messageText() const
{
    return m_message->text();
}

bool AlertOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AlertOverlay::keyPressEvent(QKeyEvent* event)
{
    // Keys that the focused button leaves unhandled travel up to its parents, which is how Escape
    // arrives here.
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AlertOverlay::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), colorFromHex(0x13205A, 0.25));
}

// Hides first, so slots run with the question already out of sight and can open another. close()
// comes last because it schedules the deletion; a directly connected slot must not delete the
// overlay itself, since close() is still called on it.
void AlertOverlay::finish(bool accept)
{
    hide();
    if (accept)
        emit accepted();
    else
        emit rejected();
    close();
}
