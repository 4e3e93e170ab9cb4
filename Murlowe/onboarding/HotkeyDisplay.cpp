/*
 * Paints a list of key names as a centred row of caps joined by plus signs. setKeys() stores the
 * list and asks for a repaint; paintEvent() then looks for a font size at which the row fits and
 * draws it from left to right. Measuring and drawing share CapMetrics, so the two have to change
 * together.
 */
#include "Murlowe/onboarding/HotkeyDisplay.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kInset = 14;
constexpr int kLargestPixelSize = 26;
constexpr int kSmallestPixelSize = 12;
const QString kDash = QStringLiteral("—");

// The sizes that follow from one font size. padding is for one side of a cap, gap for one side of
// a plus.
struct CapMetrics {
    QFont font;
    int padding = 0;
    int gap = 0;
    int plusWidth = 0;
};

// Integer division: 26 pixels give a padding of 13 and a gap of 8, 12 pixels give 6 and 4.
CapMetrics metricsAt(int pixelSize)
{
    CapMetrics metrics{Widgets::pixelFont(pixelSize, QFont::Bold), pixelSize / 2, pixelSize / 3, 0};
    metrics.font.setStyleHint(QFont::SansSerif);
    metrics.plusWidth = QFontMetrics(metrics.font).horizontalAdvance(QLatin1Char('+'));
    return metrics;
}

// Three keys have two joints, hence size - 1. An empty list would come out negative, so
// paintEvent() deals with that case before measuring.
int rowWidth(const QStringList& keys, const CapMetrics& metrics)
{
    const QFontMetrics font(metrics.font);
    int width = 0;
    for (const QString& key : keys)
        width += font.horizontalAdvance(key) + 2 * metrics.padding;
    return width + int(keys.size() - 1) * (2 * metrics.gap + metrics.plusWidth);
}

} // namespace

HotkeyDisplay::HotkeyDisplay(QWidget* parent) : QWidget(parent)
{
    setFixedSize(240, 100);
}

void HotkeyDisplay::setKeys(const QStringList& keys)
{
    m_keys = keys;
    // The caps are only painted, so a screen reader learns the keys from this name.
    setAccessibleName(text());
    update();
}

QString HotkeyDisplay::text() const
{
    return m_keys.isEmpty() ? kDash : m_keys.join(QLatin1Char('+'));
}

void HotkeyDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath path;
    path.addRoundedRect(shape, 20, 20);
    painter.fillPath(path, Theme::accentSoft(shape));

    if (m_keys.isEmpty()) {
        QFont font = Widgets::pixelFont(44, QFont::Black);
        painter.setFont(font);
        painter.setPen(Theme::navy());
        painter.drawText(rect(), Qt::AlignCenter, kDash);
        return;
    }
    // Many keys or long names shrink the caps rather than spill out of the box.
    CapMetrics metrics = metricsAt(kLargestPixelSize);
    // The room is 240 - 2 * 14 = 212 pixels. Each pass measures the next smaller size until the
    // row fits, and 12 is the floor whatever the width.
    for (int size = kLargestPixelSize;
         size > kSmallestPixelSize && rowWidth(m_keys, metrics) > width() - 2 * kInset; --size)
        metrics = metricsAt(size - 1);

    const QFontMetrics font(metrics.font);
    const int capHeight = font.height() + metrics.padding;
    const int top = (height() - capHeight) / 2;
    double x = (width() - rowWidth(m_keys, metrics)) / 2.0;
    painter.setFont(metrics.font);
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (i > 0) {
            painter.setPen(Theme::textSecondary());
            painter.drawText(QRectF(x + metrics.gap, top, metrics.plusWidth, capHeight), Qt::AlignCenter,
                             QStringLiteral("+"));
            x += 2 * metrics.gap + metrics.plusWidth;
        }
        const QString& key = m_keys[i];
        const QRectF cap(x, top, font.horizontalAdvance(key) + 2 * metrics.padding, capHeight);
        // A key cap: white, a hairline edge and a deeper lower edge, as a key stands on a keyboard.
        QPainterPath capPath;
        // The half-pixel inset keeps the one-pixel outline inside the cap's rectangle.
        capPath.addRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QPainterPath lowerEdge;
        // The same shape two pixels lower, filled first, so only a thin strip of it shows below
        // the cap.
        lowerEdge.addRoundedRect(cap.adjusted(0.5, 2.5, -0.5, 1.5), 8, 8);
        painter.fillPath(lowerEdge, Theme::hairline().darker(115));
        painter.fillPath(capPath, Theme::cardBackground());
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawPath(capPath);
        painter.setPen(Theme::navy());
        painter.drawText(cap, Qt::AlignCenter, key);
        x += cap.width();
    }
}
