#include "Murlowe/dictation_views/CaptionShadow.h"

#include <QPainter>
#include <QPixmap>
#include <QVector>
#include <algorithm>
#include <cmath>

CaptionShadow::CaptionShadow(QObject* parent) : QGraphicsEffect(parent) {}

QRectF CaptionShadow::boundingRectFor(const QRectF& rect) const
{
    const qreal margin = std::ceil(kOuterRadius);
    return rect.adjusted(-margin, -margin, margin, margin);
}

void CaptionShadow::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap source =
        sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    // The text changes seldom while the icon above it animates: the shadow is made once per text.
    // A widget's source is drawn anew at every paint, so its pixels tell whether the text changed.
    const QImage image = source.toImage();
    if (image != m_source || m_shadow.isNull()) {
        m_source = image;
        m_shadow = shadowOf(image, source.devicePixelRatio());
    }
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, m_shadow);
    painter->drawPixmap(offset, source);
    painter->setWorldTransform(transform);
}

// Each pixel takes the strongest glyph coverage around it, weighted by distance: full within the
// solid radius, falling off linearly to the outer one.
QImage CaptionShadow::shadowOf(const QImage& source, qreal scale) const
{
    const QImage coverage = source.convertToFormat(QImage::Format_Alpha8);
    const qreal solid = kSolidRadius * scale;
    const qreal outer = kOuterRadius * scale;
    const int reach = int(std::ceil(outer));
    struct Tap {
        int dx;
        int dy;
        int weight; // of 256
    };
    QVector<Tap> taps;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const qreal distance = std::hypot(dx, dy);
            const qreal weight =
                distance <= solid ? 1.0 : std::max(0.0, (outer - distance) / (outer - solid));
            if (weight > 0)
                taps.append({dx, dy, int(std::lround(weight * 256))});
        }
    const int width = coverage.width();
    const int height = coverage.height();
    const int opacity = int(std::lround(kOpacity * 256));
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int strongest = 0;
            for (const Tap& tap : std::as_const(taps)) {
                const int sx = x + tap.dx;
                const int sy = y + tap.dy;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                    continue;
                strongest = std::max(strongest, coverage.constScanLine(sy)[sx] * tap.weight);
            }
            // Black, so premultiplied it is the alpha alone.
            out[x] = qRgba(0, 0, 0, (strongest / 256) * opacity / 256);
        }
    }
    shadow.setDevicePixelRatio(scale);
    return shadow;
}
