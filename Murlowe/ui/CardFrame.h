#pragma once

#include <QWidget>

// The standard card around a block of content: 16 pixels of padding, a white rounded rectangle of
// radius 14 with a 1-pixel hairline border, and a soft navy shadow 3 pixels down.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* content = nullptr, QWidget* parent = nullptr);

    // Puts `content` inside the card, replacing what was there.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

// Wraps `content` in a card; the card takes `content`'s place under `parent`.
CardFrame* card(QWidget* content, QWidget* parent = nullptr);
