#pragma once

#include <QWidget>

// The chosen hotkey in large glyphs on the soft accent gradient, 240 by 100.
class HotkeyDisplay : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyDisplay(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
