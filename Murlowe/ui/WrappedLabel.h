#pragma once

#include <QLabel>

// Text wrapped at a set width whose height always fits all its lines: it asks layouts for exactly
// that size, so a long or translated text pushes what follows down instead of being cut.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    WrappedLabel(int lineWidth, int pixelSize, QFont::Weight weight, const QColor& color,
                 Qt::Alignment alignment, QWidget* parent = nullptr);

    void setLineWidth(int lineWidth);
    int lineWidth() const { return m_lineWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_lineWidth;
};
