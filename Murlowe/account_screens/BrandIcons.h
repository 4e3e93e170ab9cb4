#pragma once

#include "Murlowe/base/AuthProvider.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

// The small marks of the ways to sign in, drawn as plain vector shapes of our own: a blue disc
// with a "G" for Google, a red disc with a "Y" for Yandex, an apple for Apple and the envelope
// symbol for e-mail. Each fills a square (22 pixels before the sign-in buttons).
namespace BrandIcons {

constexpr int kDefaultSize = 22;

// Draws the mark into `square`. Without a tint each mark takes its own colour (the envelope:
// white); with one, the whole mark is drawn in it and the letters are cut out in `cutout`.
void paint(QPainter& painter, const QRectF& square, AuthProvider provider,
           std::optional<QColor> tint = std::nullopt, const QColor& cutout = Qt::white);
QColor brandColor(AuthProvider provider);

} // namespace BrandIcons
