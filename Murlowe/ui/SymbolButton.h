#pragma once

#include <QAbstractButton>
#include <QColor>

// A borderless button showing one symbol.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, QColor color, int pixelSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    // The tip also names the button for screen readers: it has no text of its own.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_pixelSize;
};
