/*
 * Renders the tray picture at six fixed sizes and gathers them in one QIcon. For each size, make()
 * calls picture(), which gets a square silhouette from glyphShape(), stamps dark copies of it
 * around the centre, lays a white copy on top and adds the dot last. No state is kept between
 * calls, so a changed dot means building a new icon.
 */
#include "Murlowe/shell_views/TrayIcon.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <array>
#include <cmath>

namespace TrayIcon {
namespace {

const QColor kGlyph = Qt::white;
const QColor kOutline = QColor(0x1A, 0x1A, 0x1A, 230);

// The glyph's shape alone, `side` pixels square, in one colour.
QImage tinted(const QImage& shape, const QColor& color)
{
    QImage out = shape;
    QPainter painter(&out);
    // SourceIn keeps the alpha already in the image and takes only the colour from the fill, so
    // soft edges stay soft. Painting on the copy leaves `shape` as it was for the next tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

QImage glyphShape(int side)
{
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto image = Theme::loadImage(QStringLiteral("menubar_icon"))) {
        const QPixmap scaled = image->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    } else {
        painter.drawPixmap(0, 0, Theme::symbol(QStringLiteral("mic.fill"), Qt::black, side));
    }
    return shape;
}

} // namespace

QPixmap picture(int pixelSize, UpdateDot dot)
{
    // A sixteenth of the side, rounded, but at least 1: 16 gives 1, 24 gives 2 (from 1.5) and 64
    // gives 4. The glyph shrinks by this much on each side so that the shifted copies still fit
    // the canvas.
    const int outline = std::max(1, static_cast<int>(std::lround(pixelSize / 16.0)));
    const QImage shape = glyphShape(pixelSize - 2 * outline);
    QImage canvas(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage dark = tinted(shape, kOutline);
    for (int dx = -outline; dx <= outline; ++dx) {
        for (int dy = -outline; dy <= outline; ++dy) {
            // Keeps the offsets inside a disc, which rounds the outline's corners. With an outline
            // of 1, five of the nine offsets pass: the centre and its four direct neighbours.
            if (dx * dx + dy * dy <= outline * outline)
                painter.drawImage(outline + dx, outline + dy, dark);
        }
    }
    painter.drawImage(outline, outline, tinted(shape, kGlyph));
    if (dot == UpdateDot::shown) {
        // 5 of the icon's 18 points, at its top-right corner.
        const qreal diameter = pixelSize * 5.0 / 18.0 + outline;
        // The pen straddles the ellipse's edge, so half an outline is left free at the top and
        // right. At 64 pixels the diameter is about 21.8 and the 4-pixel stroke ends exactly at
        // the canvas edge.
        const QRectF place(pixelSize - diameter - outline / 2.0, outline / 2.0, diameter, diameter);
        painter.setPen(QPen(kOutline, outline));
        painter.setBrush(Theme::brandBlue());
        painter.drawEllipse(place);
    }
    painter.end();
    return QPixmap::fromImage(canvas);
}

QIcon make(UpdateDot dot)
{
    QIcon icon;
    for (const int size : std::array{16, 22, 24, 32, 48, 64})
        icon.addPixmap(picture(size, dot));
    return icon;
}

} // namespace TrayIcon
