/*
 * Filters the application's events to learn whether the keyboard is in use, and rings the focused
 * widget while it is. A focus change stores the target, lists its ancestors, scrolls it into view
 * and then calls place(), which alone shows or hides the ring; navigation keys, mouse presses and
 * geometry changes of the listed widgets lead to place() too. The ring's view is a child of the
 * target's window, rebuilt when the focus goes to another window. Default buttons and ring shapes
 * are marked by dynamic properties on the widgets themselves.
 */
#include "Murlowe/ui/KeyboardFocus.h"

#include "Murlowe/ui/Theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Dynamic properties need no subclass. One that was not set reads as an invalid QVariant: no
// default button, an inset of 0, and kDefaultRadius for the corners.
constexpr const char* kDefaultProperty = "murloweDefaultButton";
constexpr const char* kRadiusProperty = "murloweRingRadius";
constexpr const char* kInsetProperty = "murloweRingInset";
constexpr double kDefaultRadius = 8;
constexpr int kRingGap = 2;
constexpr int kRingWidth = 2;

// How far the ring reaches outside its target.
int ringOutset(const QWidget& target)
{
    // Without an inset the ring reaches 2 + 2 = 4 pixels out; an inset of 3 leaves 1, and one
    // above 4 puts the whole ring inside the widget's rectangle.
    return kRingGap + kRingWidth - target.property(kInsetProperty).toInt();
}

bool takesText(const QWidget* widget)
{
    // Combo boxes count even when not editable, so Enter stays theirs.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

bool isActivationKey(const QKeyEvent& event)
{
    // Enter on the numeric pad carries KeypadModifier, so that bit is masked off; with Shift, Ctrl
    // or Alt the key goes on to the widget.
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool movesFocus(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

} // namespace

// Lies over the whole window and draws the ring; it takes no clicks and no focus.
class FocusRingView final : public QWidget {
public:
    explicit FocusRingView(QWidget* window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("murlowe.focusRing"));
    }

    void showRing(const QRect& ring, const QRect& clip, double radius)
    {
        m_ring = ring;
        m_clip = clip;
        m_radius = radius;
        // A child does not follow its window's size by itself, so each placement fits it again;
        // raise() then puts it above siblings added since.
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }

    QRect ring() const { return isVisible() ? m_ring : QRect(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(m_clip);
        QPainterPath path;
        // A pen is centred on its path, so the path lies half a pen width inside: the 2-pixel
        // stroke covers just the outermost 2 pixels of m_ring.
        const QRectF shape =
            QRectF(m_ring).adjusted(0.5 * kRingWidth, 0.5 * kRingWidth, -0.5 * kRingWidth, -0.5 * kRingWidth);
        path.addRoundedRect(shape, m_radius, m_radius);
        QColor colour = Theme::brandBlue();
        colour.setAlphaF(0.7);
        painter.strokePath(path, QPen(colour, kRingWidth));
    }

private:
    QRect m_ring;
    QRect m_clip;
    double m_radius = kDefaultRadius;
};

KeyboardFocus::KeyboardFocus(QApplication& application)
{
    application.installEventFilter(this);
    connect(&application, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusChanged(now); });
}

KeyboardFocus::~KeyboardFocus()
{
    // The view belongs to a window, not to this object. If that window has already deleted it, the
    // QPointer is null and the delete does nothing.
    delete m_view;
}

void KeyboardFocus::markDefault(QAbstractButton& button)
{
    button.setProperty(kDefaultProperty, true);
}

void KeyboardFocus::focusDefault(QWidget& page)
{
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        // Not isVisible(), which stays false for a button whose page is not on screen yet.
        if (button->property(kDefaultProperty).toBool() && !button->isHidden()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void KeyboardFocus::setRingShape(QWidget& widget, double radius, int inset)
{
    widget.setProperty(kRadiusProperty, radius);
    widget.setProperty(kInsetProperty, inset);
}

QWidget* KeyboardFocus::ringTarget() const
{
    return m_view && m_view->isVisible() ? m_target.data() : nullptr;
}

QRect KeyboardFocus::ringGeometry() const
{
    return m_view ? m_view->ring() : QRect();
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        QWidget* focused = QApplication::focusWidget();
        // Seen once per press: at the window the key reaches first.
        if (watched != focused)
            break;
        // Turned on before the key is delivered, so the focus change it causes already finds
        // keyboard mode on. An arrow key that moves no focus shows the ring around the present
        // target.
        if (movesFocus(key) && !m_keyboardMode) {
            m_keyboardMode = true;
            place();
        }
        if (isActivationKey(key) && pressDefault(focused))
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        // The press comes before any focus change it causes, so a clicked control gets no ring.
        if (m_keyboardMode) {
            m_keyboardMode = false;
            place();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Scrolling moves a page's content widget, which is an ancestor of the target, so the ring
        // follows it. The isWidgetType() test must come first, as the filter also sees objects
        // that are no widgets.
        if (watched->isWidgetType() && m_watched.contains(static_cast<QWidget*>(watched)))
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// A focused button is pressed itself; otherwise the first visible marked button of the window is.
// False lets the key go on to the focused widget, as for a text field or a disabled button.
bool KeyboardFocus::pressDefault(QWidget* focused)
{
    if (takesText(focused))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (!button) {
        for (QAbstractButton* candidate : focused->window()->findChildren<QAbstractButton*>()) {
            if (candidate->property(kDefaultProperty).toBool() && candidate->isVisible()) {
                button = candidate;
                break;
            }
        }
    }
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    // The click's handler may close the window, so the button is not touched afterwards.
    button->click();
    return true;
}

void KeyboardFocus::focusChanged(QWidget* now)
{
    // The target is stored first, as the three calls read it; the scrolling comes before place(),
    // which then measures where the target ends up.
    m_target = now;
    watchAncestors();
    revealRing();
    place();
}

void KeyboardFocus::watchAncestors()
{
    m_watched.clear();
    // Starts with the target itself and, as parentWidget() also leads from a dialog to its owner,
    // may go on past the window. Without a target the list stays empty.
    for (QWidget* widget = m_target; widget; widget = widget->parentWidget())
        m_watched.append(widget);
}

// A scrolling page leaves a control it already shows where it is, even against the page's edge,
// where the edge would cut the ring: the page scrolls on until the ring is seen too.
void KeyboardFocus::revealRing()
{
    QWidget* target = m_target;
    if (!m_keyboardMode || !target || !target->isVisible())
        return;
    const int outset = ringOutset(*target);
    for (QWidget* ancestor = target->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(ancestor);
        // A ring taller than the viewport could not be shown whole, so that area is left alone;
        // the loop still goes on to the areas around it.
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(target) ||
            target->height() + 2 * outset > scroll->viewport()->height())
            continue;
        // Measured in the content's coordinates. With an outset of 4, a target at 500 and 30 high
        // gives 496 to 534; a viewport 300 high scrolled to 200 ends at 500, so the bar moves to
        // 534 - 300 = 234.
        const int top = target->mapTo(scroll->widget(), QPoint(0, 0)).y() - outset;
        const int bottom = top + target->height() + 2 * outset;
        QScrollBar* bar = scroll->verticalScrollBar();
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + scroll->viewport()->height())
            bar->setValue(bottom - scroll->viewport()->height());
    }
}

void KeyboardFocus::place()
{
    QWidget* target = m_target;
    // A window that holds the focus itself is a popup (a menu) that marks its own choice; its parent
    // widget lies outside it, in the window that opened it.
    if (!m_keyboardMode || !target || !target->isVisible() || target->isWindow()) {
        if (m_view)
            m_view->hide();
        return;
    }
    QWidget* window = target->window();
    // A child cannot draw outside its window, so another window needs a new view.
    if (!m_view || m_view->parentWidget() != window) {
        delete m_view;
        m_view = new FocusRingView(window);
    }
    const QPoint origin = target->mapTo(window, QPoint(0, 0));
    const int outset = ringOutset(*target);
    const QRect ring = QRect(origin, target->size()).adjusted(-outset, -outset, outset, outset);
    // Cut where a scroll area or any other ancestor cuts the target itself, plus the ring's room.
    QRect clip = window->rect();
    // If an ancestor's top is at 100 in the window, a ring that starts at 80 is drawn from 96
    // down.
    for (QWidget* ancestor = target->parentWidget(); ancestor && ancestor != window;
         ancestor = ancestor->parentWidget())
        clip &= QRect(ancestor->mapTo(window, QPoint(0, 0)), ancestor->size())
                    .adjusted(-kRingGap - kRingWidth, -kRingGap - kRingWidth, kRingGap + kRingWidth,
                              kRingGap + kRingWidth);
    const QVariant radius = target->property(kRadiusProperty);
    // The gap is added to the corner radius, so 8 becomes 10. A radius set to 0 is kept, since
    // only an unset property takes the default.
    m_view->showRing(ring, clip, (radius.isValid() ? radius.toDouble() : kDefaultRadius) + kRingGap);
}
