#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QApplication;
class FocusRingView;

// What the keyboard alone needs on every screen: a ring around the control that has the focus
// once the user moves it with the keyboard (none after a click, as desktop toolkits do), and
// Enter or Return pressing the focused button or, outside text fields, the page's default button.
// One per application, made by the composition root (and by tests that drive the keyboard).
class KeyboardFocus : public QObject {
    Q_OBJECT
public:
    explicit KeyboardFocus(QApplication& application);
    ~KeyboardFocus() override;

    // Marks the button Enter presses on its page while the focus is on none of its buttons.
    static void markDefault(QAbstractButton& button);
    // Gives the focus to the default button of `page`, if it has one, as a page comes on screen.
    static void focusDefault(QWidget& page);
    // The shape the ring follows around `widget` when it is not a rectangle with corners of 8: its
    // corner radius (a capsule, a circle), around the widget's rectangle less `inset` on every side.
    static void setRingShape(QWidget& widget, double radius, int inset = 0);

    // The widget the ring is drawn around, or null while none is shown.
    QWidget* ringTarget() const;
    // Where the ring is drawn, in the coordinates of the target's window; empty while none is.
    QRect ringGeometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* now);
    void watchAncestors();
    void revealRing();
    void place();
    bool pressDefault(QWidget* focused);

    bool m_keyboardMode = false;
    QPointer<QWidget> m_target;
    QPointer<FocusRingView> m_view;
    QList<QPointer<QWidget>> m_watched;
};
