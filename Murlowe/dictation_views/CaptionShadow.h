#pragma once

#include <QGraphicsEffect>
#include <QImage>

// The dark shadow under the indicator's captions. They float over any window, a white one
// included, so a soft drop shadow is not enough: each glyph is wrapped in a dense dark edge that
// fades out a little further on, and the white text reads on light and dark alike.
class CaptionShadow : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit CaptionShadow(QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

    static constexpr qreal kOpacity = 0.8;
    // Solid up to this distance from a glyph, faded to nothing at the outer one (points).
    static constexpr qreal kSolidRadius = 1.5;
    static constexpr qreal kOuterRadius = 3.0;

protected:
    void draw(QPainter* painter) override;

private:
    QImage shadowOf(const QImage& source, qreal scale) const;

    QImage m_source;
    QImage m_shadow;
};
