#pragma once

#include <QAbstractButton>
#include <functional>

// A whole row that acts as one button (clicked, or Space and Enter from the keyboard) and knows
// whether the pointer is over it. It draws nothing itself: its children do, or a row made from it.
class HoverRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverRow(std::function<void()> action, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

protected:
    // The pointer came or went; repaints unless a row does more.
    virtual void hoverChanged();
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
};
