/*
 * Supplies colours, gradients, images and icons through functions that keep no state, so each call
 * builds its result anew. Images come from the given folder, by default one in the Qt resources,
 * and icons are SVG resources coloured before they are rendered.
 */
#include "Murlowe/ui/Theme.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

QColor colorFromHex(quint32 hex, double alpha)
{
    // Each shift and mask takes out one byte: 0x2E6BFF gives 46, 107 and 255.
    QColor color = QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
    color.setAlphaF(float(alpha));
    return color;
}

namespace Theme {

QColor brandBlue()
{
    return colorFromHex(0x2E6BFF);
}
QColor brandCyan()
{
    return colorFromHex(0x34D6F0);
}
QColor navy()
{
    return colorFromHex(0x13205A);
}
QColor textSecondary()
{
    return colorFromHex(0x6B7494);
}
QColor windowBackground()
{
    return colorFromHex(0xF4F7FF);
}
QColor cardBackground()
{
    return QColor(Qt::white);
}
QColor hairline()
{
    return colorFromHex(0xE3E8F5);
}

QLinearGradient accent(const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, brandBlue());
    gradient.setColorAt(1, brandCyan());
    return gradient;
}

QLinearGradient accentSoft(const QRectF& rect)
{
    // The colours of accent() at an opacity of 0.14, so what lies behind shows through.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, colorFromHex(0x2E6BFF, 0.14));
    gradient.setColorAt(1, colorFromHex(0x34D6F0, 0.14));
    return gradient;
}

std::optional<QPixmap> loadImage(const QString& name, const QString& folder)
{
    // Resource names are case-sensitive, so both spellings are tried; a file that exists but does
    // not load only moves the search on.
    for (const char* extension : {"png", "PNG"}) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(extension);
        QPixmap image;
        if (QFile::exists(path) && image.load(path))
            return image;
    }
    return std::nullopt;
}

std::optional<QIcon> menuBarIcon()
{
    const auto image = loadImage(QStringLiteral("menubar_icon"));
    if (!image)
        return std::nullopt;
    QIcon icon;
    // The second size gives a display with a pixel ratio of 2 enough pixels. The proportions are
    // kept: an image of 200 by 100 becomes 18 by 9.
    icon.addPixmap(image->scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon.addPixmap(image->scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Drawn in the panel's own foreground colour, as a template image would be.
    icon.setIsMask(true);
    return icon;
}

std::optional<QPixmap> logo()
{
    return loadImage(QStringLiteral("murlowe_logo"));
}
std::optional<QPixmap> appIcon()
{
    return loadImage(QStringLiteral("murlowe"));
}

QColor blend(const QColor& from, const QColor& to, double t)
{
    // Nothing clamps `t`, so callers keep it within 0 … 1. Halfway between a red of 0.2 and one of
    // 0.8 lies 0.5.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

void applyCardShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(colorFromHex(0x13205A, 0.06));
    shadow->setBlurRadius(16); // a Gaussian of radius 8 spreads about twice as far as Qt's blur radius
    shadow->setOffset(0, 3);
    // The widget takes ownership of the effect and deletes the one it had, since it holds one at a
    // time.
    widget->setGraphicsEffect(shadow);
}

QPixmap symbol(const QString& systemName, const QColor& color, int pixelSize, qreal devicePixelRatio)
{
    QFile file(QStringLiteral(":/icons/%1.svg").arg(systemName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The icons paint with currentColor; give it the asked colour before rendering.
    QByteArray svg = file.readAll();
    // The #RRGGBB form drops the alpha, which is applied below as the painter's opacity.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // Rendered in device pixels: 14 at a ratio of 1.5 makes 21. At least 1 is kept, as an empty
    // pixmap cannot be painted on.
    const int device = qMax(1, qRound(pixelSize * devicePixelRatio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, device, device));
    painter.end();
    // Set only after painting: earlier, it would scale the painter's coordinates too, and the icon
    // would run past the pixmap's edge.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace Theme
