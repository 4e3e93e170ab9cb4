#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <functional>

// A rounded rectangle behind its children: a fill (a colour, or a brush made for the current
// size such as the accent gradient) and an optional border drawn inside the edge.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    using BrushMaker = std::function<QBrush(const QRectF& rect)>;

    RoundedPanel(double radius, QColor fill, QColor border, QWidget* parent = nullptr);

    void setFillBrush(BrushMaker brush);
    void setBorder(QColor border, double width = 1.0);
    QColor border() const { return m_border; }
    double borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_fill;
    BrushMaker m_brush;
    QColor m_border;
    double m_borderWidth = 1.0;
};
