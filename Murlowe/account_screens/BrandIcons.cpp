/*
 * Draws the sign-in marks with QPainter. paint() settles the colour, either the tint or the one
 * from brandColor(), and hands over to a helper for the letter discs or the apple; the envelope
 * comes from the theme's symbols instead. The shapes scale with the square they are given.
 */
#include "Murlowe/account_screens/BrandIcons.h"

#include "Murlowe/ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kEnvelopeScale = 0.85;

// A letter centred in a disc, as a path so it scales cleanly at any size.
void paintLetterDisc(QPainter& painter, const QRectF& square, QChar letter, const QColor& disc,
                     const QColor& cutout)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(square);
    QFont font;
    // A 22-pixel square gives int(14.52), so a 14-pixel letter; the floor of 1 keeps the size
    // valid in a tiny square.
    font.setPixelSize(std::max(1, int(square.height() * 0.66)));
    font.setWeight(QFont::Bold);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QString(letter));
    const QRectF bounds = glyph.boundingRect();
    // Centres the outline by its own bounds. The path was built with its baseline at the origin,
    // and centring by font metrics would leave a capital off the middle.
    glyph.translate(square.center() - bounds.center());
    painter.setBrush(cutout);
    painter.drawPath(glyph);
}

// An apple: a round body with a notch at the top, a bite on the right and a leaf above.
void paintApple(QPainter& painter, const QRectF& square, const QColor& color)
{
    const qreal s = square.width();
    const QPointF origin = square.topLeft();
    // Maps fractions of the square to painter coordinates: in a 22-pixel square at (0, 0),
    // at(0.90, 0.52) is (19.8, 11.44). Both axes use the width, so the area has to be square.
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * s, y * s); };
    QPainterPath body;
    body.moveTo(at(0.50, 0.30));
    body.cubicTo(at(0.62, 0.22), at(0.90, 0.22), at(0.90, 0.52));
    body.cubicTo(at(0.90, 0.78), at(0.72, 0.98), at(0.60, 0.96));
    body.cubicTo(at(0.55, 0.95), at(0.45, 0.95), at(0.40, 0.96));
    body.cubicTo(at(0.28, 0.98), at(0.10, 0.78), at(0.10, 0.52));
    body.cubicTo(at(0.10, 0.22), at(0.38, 0.22), at(0.50, 0.30));
    QPainterPath bite;
    bite.addEllipse(QRectF(at(0.80, 0.40), QSizeF(0.22 * s, 0.22 * s)));
    QPainterPath leaf;
    leaf.moveTo(at(0.50, 0.25));
    leaf.cubicTo(at(0.50, 0.12), at(0.58, 0.04), at(0.68, 0.02));
    leaf.cubicTo(at(0.68, 0.14), at(0.60, 0.23), at(0.50, 0.25));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Subtracting the bite leaves a real gap through which the background shows, so the apple
    // needs no cutout colour. The bite reaches from 0.80 to 1.02 of the width, past the body's
    // edge at 0.90, and so opens to the right.
    painter.drawPath(body.subtracted(bite));
    painter.drawPath(leaf);
}

} // namespace

namespace BrandIcons {

QColor brandColor(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::Google:
        return colorFromHex(0x4285F4);
    case AuthProvider::Yandex:
        return colorFromHex(0xFC3F1D);
    case AuthProvider::Apple:
        return Qt::black;
    case AuthProvider::Email:
        break;
    }
    return Qt::white;
}

void paint(QPainter& painter, const QRectF& square, AuthProvider provider, std::optional<QColor> tint,
           const QColor& cutout)
{
    // Gives the caller back its pen, brush and render hints, which the helpers change.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint.value_or(brandColor(provider));
    switch (provider) {
    case AuthProvider::Google:
        paintLetterDisc(painter, square, QLatin1Char('G'), color, cutout);
        break;
    case AuthProvider::Yandex:
        paintLetterDisc(painter, square, QLatin1Char('Y'), color, cutout);
        break;
    case AuthProvider::Apple:
        paintApple(painter, square, color);
        break;
    case AuthProvider::Email: {
        // At 22 pixels the envelope is 18.7 wide and centred. The symbol is requested at the
        // rounded size, 19, and at the device's pixel ratio, then scaled into the exact target.
        const qreal side = square.width() * kEnvelopeScale;
        const QRectF target(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        const QPixmap envelope = Theme::symbol(QStringLiteral("envelope.fill"), color, qRound(side),
                                               painter.device()->devicePixelRatioF());
        painter.drawPixmap(target, envelope, envelope.rect());
        break;
    }
    }
    painter.restore();
}

} // namespace BrandIcons
