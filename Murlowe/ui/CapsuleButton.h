#pragma once

#include <QAbstractButton>

// White text (and an optional symbol) on a capsule: the accent gradient while enabled, the
// hairline colour while disabled.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleButton(QString symbol, int textPixelSize, QSize padding, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QSize m_padding;
};
