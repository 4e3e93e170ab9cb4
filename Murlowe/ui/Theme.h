#pragma once

#include <QColor>
#include <QIcon>
#include <QLinearGradient>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <optional>

// An sRGB colour from 0xRRGGBB; bits above the lowest 24 are ignored.
QColor colorFromHex(quint32 hex, double alpha = 1.0);

// The shared look: brand colours, the two accent gradients, metrics in logical pixels, the bundled
// images and the icons standing for system symbols.
namespace Theme {

QColor brandBlue();        // 0x2E6BFF: accents, switch tint
QColor brandCyan();        // 0x34D6F0: second colour of the gradients
QColor navy();             // 0x13205A: primary text, card shadow
QColor textSecondary();    // 0x6B7494
QColor windowBackground(); // 0xF4F7FF
QColor cardBackground();   // white
QColor hairline();         // 0xE3E8F5: 1-pixel borders and dividers

// Linear gradients across `rect`, from its top-leading to its bottom-trailing corner.
QLinearGradient accent(const QRectF& rect);
QLinearGradient accentSoft(const QRectF& rect);

constexpr int cornerRadius = 14;
constexpr int cardPadding = 16;

// Loaded anew on every call; none when the image is missing or unreadable.
std::optional<QIcon> menuBarIcon(); // a mask (template) icon of 18 × 18
std::optional<QPixmap> logo();
std::optional<QPixmap> appIcon();
// The image `name` under `folder`, trying "png" then "PNG".
std::optional<QPixmap> loadImage(const QString& name, const QString& folder = QStringLiteral(":/images"));

// The colour `t` of the way from `from` to `to` (0 … 1), alpha included.
QColor blend(const QColor& from, const QColor& to, double t);
// The soft navy shadow of cards: opacity 0.06, 3 pixels down.
void applyCardShadow(QWidget* widget);

// The icon standing for a system symbol ("mic.fill"), drawn in `color` at `pixelSize` logical
// pixels for the given device pixel ratio; a null pixmap when no icon is bundled for the name.
QPixmap symbol(const QString& systemName, const QColor& color, int pixelSize, qreal devicePixelRatio = 1.0);

} // namespace Theme
